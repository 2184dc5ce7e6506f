// A letter's files on the page: which of them it shows in place, and how
// each is saved. Whether a letter holds files, and what they are called,
// is the core's answer (page_open); this only words and shows it.
//
// Nothing from a letter is ever run or shown as a page: photos of four
// kinds go into <img>, recordings and videos the browser says it plays
// into its own player, and every other file (a program, a web page, an
// SVG drawing, which may hold script) is only offered to save. What a file
// is comes from its first bytes, never from its name: a program named
// "photo.jpg" is no photo.

// The photos shown in place, by their first bytes.
const PHOTOS = [
  { type: "image/jpeg", test: (b) => starts(b, [0xff, 0xd8, 0xff]) },
  { type: "image/png", test: (b) => starts(b, [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]) },
  { type: "image/gif", test: (b) => ascii(b, 0, "GIF87a") || ascii(b, 0, "GIF89a") },
  { type: "image/webp", test: (b) => ascii(b, 0, "RIFF") && ascii(b, 8, "WEBP") },
];

// Recordings and videos, by their first bytes; each is played only when
// the browser says it can play its type.
const RECORDINGS = [
  { type: "audio/mpeg", player: "audio", test: (b) => ascii(b, 0, "ID3") || (b[0] === 0xff && (b[1] & 0xe6) === 0xe2) },
  { type: "audio/mp4", player: "audio", test: (b) => ascii(b, 4, "ftyp") && (ascii(b, 8, "M4A ") || ascii(b, 8, "M4B ")) },
  { type: "video/mp4", player: "video", test: (b) => ascii(b, 4, "ftyp") },
  { type: "audio/ogg; codecs=opus", player: "audio", test: (b) => ascii(b, 0, "OggS") && contains(b, "OpusHead") },
  { type: "audio/ogg", player: "audio", test: (b) => ascii(b, 0, "OggS") && contains(b, "\x01vorbis") },
  { type: "video/ogg", player: "video", test: (b) => ascii(b, 0, "OggS") },
  { type: "audio/wav", player: "audio", test: (b) => ascii(b, 0, "RIFF") && ascii(b, 8, "WAVE") },
  { type: "audio/flac", player: "audio", test: (b) => ascii(b, 0, "fLaC") },
  { type: "video/webm", player: "video", test: (b) => starts(b, [0x1a, 0x45, 0xdf, 0xa3]) },
];

function starts(bytes, prefix) {
  return bytes.length >= prefix.length && prefix.every((v, i) => bytes[i] === v);
}

function ascii(bytes, at, text) {
  if (bytes.length < at + text.length) return false;
  for (let i = 0; i < text.length; i++) if (bytes[at + i] !== text.charCodeAt(i)) return false;
  return true;
}

function contains(bytes, text) {
  for (let at = 0; at + text.length <= bytes.length; at++) if (ascii(bytes, at, text)) return true;
  return false;
}

// How the page shows a file whose first bytes are `head`: {show: "img",
// "audio" or "video", type}, or null when it is only saved. `canPlay(type)`
// is the browser's answer (a media element's canPlayType).
export function showingOf(head, canPlay) {
  const photo = PHOTOS.find((p) => p.test(head));
  if (photo) return { show: "img", type: photo.type };
  const recording = RECORDINGS.find((r) => r.test(head));
  if (recording && canPlay(recording.player, recording.type)) return { show: recording.player, type: recording.type };
  return null;
}

// The browser's own answer: "probably" or "maybe" plays, "" does not.
export function browserPlays(player, type) {
  return document.createElement(player).canPlayType(type) !== "";
}

// Offers a Blob (a file's slice of its letter's archive) as a download
// under `name`; the URL goes after the download began.
export function downloadBlob(blob, name) {
  const url = URL.createObjectURL(blob);
  const link = document.createElement("a");
  link.href = url;
  link.download = name;
  document.body.append(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(url), 60000);
}

// The blob URLs of the photos and players on show, revoked together when
// the letter's view goes (another state, another language, another letter).
export class ShownFiles {
  constructor() {
    this.urls = [];
  }

  url(blob) {
    const url = URL.createObjectURL(blob);
    this.urls.push(url);
    return url;
  }

  revokeAll() {
    for (const url of this.urls) URL.revokeObjectURL(url);
    this.urls = [];
  }
}
