// What a recording that couldn't start says to the person. The desktop's own failures (no
// session bus, no screen-cast portal) arrive as the system library's text, which names D-Bus
// addresses and interfaces; the person reads what is missing instead, the text stays as detail.
export interface RecordFailure {
  text: string;
  detail: string | null;
}

const NO_SESSION_BUS = /^(no session bus|the session bus): /;
const NO_PORTAL =
  /^the desktop portal did not answer |org\.freedesktop\.DBus\.Error\.(ServiceUnknown|UnknownMethod)/;

export function recordFailure(raw: string): RecordFailure {
  if (NO_SESSION_BUS.test(raw)) {
    return {
      text:
        "Recording needs the desktop's session bus (D-Bus), and none is running for Quillmont. " +
        "Start Quillmont from your desktop session and try again.",
      detail: raw,
    };
  }
  if (NO_PORTAL.test(raw)) {
    return {
      text:
        "Your desktop doesn't offer screen recording to apps (its screen-cast portal isn't running). " +
        "Install xdg-desktop-portal and your desktop's portal back end, then try again.",
      detail: raw,
    };
  }
  return { text: raw, detail: null };
}
