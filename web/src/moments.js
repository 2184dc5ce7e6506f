// Moments as people read them: in their own time zone (the device's zone
// setting, never its clock) and on the viewers' clock, GMT+8.

export const GMT8 = "Etc/GMT-8";  // a fixed +8 hours, as the viewers count
export const LATEST_INPUT = "9999-12-31T23:59";

export function ownTimeZone() {
  try {
    return Intl.DateTimeFormat().resolvedOptions().timeZone || "";
  } catch {
    return "";
  }
}

function locale(lang) {
  return lang === "zh" ? "zh-CN" : "en-GB";
}

// "2027年5月1日 09:00:00 CEST" / "1 May 2027, 09:00:00 CEST"
export function formatMoment(seconds, lang, timeZone) {
  const options = {
    year: "numeric", month: "long", day: "numeric",
    hour: "2-digit", minute: "2-digit", second: "2-digit", hourCycle: "h23",
    timeZoneName: "short",
  };
  if (timeZone) options.timeZone = timeZone;
  try {
    return new Intl.DateTimeFormat(locale(lang), options).format(new Date(seconds * 1000));
  } catch {
    return new Date(seconds * 1000).toISOString();
  }
}

export function formatGmt8(seconds, lang) {
  const options = {
    year: "numeric", month: "long", day: "numeric",
    hour: "2-digit", minute: "2-digit", second: "2-digit", hourCycle: "h23",
    timeZone: GMT8,
  };
  return new Intl.DateTimeFormat(locale(lang), options).format(new Date(seconds * 1000));
}

// The parts of a span of seconds for a countdown, never below zero.
export function spanParts(seconds) {
  const s = Math.max(0, Math.ceil(seconds));
  return {
    days: Math.floor(s / 86400),
    hours: Math.floor(s / 3600) % 24,
    minutes: Math.floor(s / 60) % 60,
    seconds: s % 60,
  };
}

const two = (n) => String(n).padStart(2, "0");

export function formatSpan(seconds, t) {
  const p = spanParts(seconds);
  const clock = `${two(p.hours)}:${two(p.minutes)}:${two(p.seconds)}`;
  return p.days > 0 ? t("countdown.days", { days: p.days, clock }) : clock;
}

// The value of a datetime-local field as a moment in the device's time
// zone: {seconds} or {problem: "empty" | "invalid" | "skipped" | "too-late"}.
// A local time the clocks skip (the spring change) does not exist; one they
// pass twice (the autumn change) is the first of the two, as browsers take it.
export function parseLocalInput(value) {
  if (!value) return { problem: "empty" };
  const m = /^(\d{4,6})-(\d{2})-(\d{2})T(\d{2}):(\d{2})(?::(\d{2})(?:\.\d+)?)?$/.exec(value);
  if (!m) return { problem: "invalid" };
  const [year, month, day, hour, minute] = m.slice(1, 6).map(Number);
  const second = m[6] === undefined ? 0 : Number(m[6]);
  if (year > 9999) return { problem: "too-late" };
  const daysInMonth = month >= 1 && month <= 12 ? new Date(Date.UTC(2001, month, 0)).getUTCDate() : 0;
  const leapFebruary = month === 2 && day === 29 && (year % 4 === 0 && (year % 100 !== 0 || year % 400 === 0));
  if (day < 1 || (day > daysInMonth && !leapFebruary) || hour > 23 || minute > 59 || second > 59) return { problem: "invalid" };
  const date = new Date(2000, 0, 1, 0, 0, 0);
  date.setFullYear(year, month - 1, day);
  date.setHours(hour, minute, second, 0);
  if (Number.isNaN(date.getTime())) return { problem: "invalid" };
  const same = date.getFullYear() === year && date.getMonth() === month - 1 && date.getDate() === day &&
    date.getHours() === hour && date.getMinutes() === minute;
  if (!same) return { problem: "skipped" };
  return { seconds: Math.floor(date.getTime() / 1000) };
}

// A moment as a datetime-local value in the device's time zone.
export function toLocalInput(seconds) {
  const d = new Date(seconds * 1000);
  return `${String(d.getFullYear()).padStart(4, "0")}-${two(d.getMonth() + 1)}-${two(d.getDate())}` +
    `T${two(d.getHours())}:${two(d.getMinutes())}`;
}
