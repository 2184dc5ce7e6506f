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

// A Date holds moments up to 8.64e15 ms either side of 1970; a file may
// name one beyond (a chain's genesis is any int64), and NaN or Infinity
// must not stop the page either.
const DATE_LIMIT_S = 8.64e12;

function civilFromDays(days) {
  // Proleptic Gregorian calendar, in 400-year eras of 146097 days, in BigInt
  // so that any int64 count of seconds converts exactly.
  const z = days + 719468n;
  const era = (z >= 0n ? z : z - 146096n) / 146097n;
  const doe = z - era * 146097n;
  const yoe = (doe - doe / 1460n + doe / 36524n - doe / 146096n) / 365n;
  const doy = doe - (365n * yoe + yoe / 4n - yoe / 100n);
  const mp = (5n * doy + 2n) / 153n;
  const day = doy - (153n * mp + 2n) / 5n + 1n;
  const month = mp < 10n ? mp + 3n : mp - 9n;
  return { year: yoe + era * 400n + (month <= 2n ? 1n : 0n), month, day };
}

// "+287194-07-21 16:00:00" for any finite moment, `offset` seconds east of
// UTC; "—" for NaN and the infinities. Years beyond 0..9999 carry a sign.
export function plainMoment(seconds, offset = 0) {
  if (typeof seconds !== "number" || !Number.isFinite(seconds)) return "—";
  const total = BigInt(Math.floor(seconds)) + BigInt(offset);
  const days = (total >= 0n ? total : total - 86399n) / 86400n;
  const inDay = Number(total - days * 86400n);
  const { year, month, day } = civilFromDays(days);
  const shownYear = year >= 0n && year <= 9999n ? String(year).padStart(4, "0")
    : `${year < 0n ? "-" : "+"}${String(year < 0n ? -year : year).padStart(6, "0")}`;
  return `${shownYear}-${two(month)}-${two(day)} ${two(Math.floor(inDay / 3600))}:${two(Math.floor(inDay / 60) % 60)}:${two(inDay % 60)}`;
}

function dateOf(seconds) {
  return typeof seconds === "number" && Math.abs(seconds) <= DATE_LIMIT_S ? new Date(seconds * 1000) : null;
}

// "2027年5月1日 09:00:00 CEST" / "1 May 2027, 09:00:00 CEST"; beyond what a
// Date holds, or where the browser cannot format, the moment in UTC.
export function formatMoment(seconds, lang, timeZone) {
  const options = {
    year: "numeric", month: "long", day: "numeric",
    hour: "2-digit", minute: "2-digit", second: "2-digit", hourCycle: "h23",
    timeZoneName: "short",
  };
  if (timeZone) options.timeZone = timeZone;
  const date = dateOf(seconds);
  try {
    if (date) return new Intl.DateTimeFormat(locale(lang), options).format(date);
  } catch {
    // an unknown time zone: the plain moment below
  }
  const plain = plainMoment(seconds);
  return plain === "—" ? plain : `${plain} UTC`;
}

// The moment on the viewers' clock; the words around it name the clock.
export function formatGmt8(seconds, lang) {
  const options = {
    year: "numeric", month: "long", day: "numeric",
    hour: "2-digit", minute: "2-digit", second: "2-digit", hourCycle: "h23",
    timeZone: GMT8,
  };
  const date = dateOf(seconds);
  try {
    if (date) return new Intl.DateTimeFormat(locale(lang), options).format(date);
  } catch {
    // a browser without the zone: the plain moment below
  }
  return plainMoment(seconds, 8 * 3600);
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

// A moment as a datetime-local value in the device's time zone; "" for
// one a Date cannot hold.
export function toLocalInput(seconds) {
  const d = dateOf(seconds);
  if (!d) return "";
  return `${String(d.getFullYear()).padStart(4, "0")}-${two(d.getMonth() + 1)}-${two(d.getDate())}` +
    `T${two(d.getHours())}:${two(d.getMinutes())}`;
}

// The device's clock as a new key's file records when it was made: its
// local time and its offset from UTC, "2026-12-14 17:30:05 UTC+08:00".
export function deviceClockStamp(date = new Date()) {
  const offset = -date.getTimezoneOffset();
  const sign = offset < 0 ? "-" : "+";
  const hours = Math.floor(Math.abs(offset) / 60);
  return `${String(date.getFullYear()).padStart(4, "0")}-${two(date.getMonth() + 1)}-${two(date.getDate())} ` +
    `${two(date.getHours())}:${two(date.getMinutes())}:${two(date.getSeconds())} UTC${sign}${two(hours)}:${two(Math.abs(offset) % 60)}`;
}
