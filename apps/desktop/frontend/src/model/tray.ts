// The tray's words: the program shows no text of its own in the tray menu, so the page sends
// every label (in the window's language) and the accelerators it lists. The program fills in
// "{time}" (the recording's elapsed time), "{count}" (agents at work), "{project}" and
// "{agent}".
export type Say = (key: string, english: string) => string;

export const TRAY_ENGLISH: Record<string, string> = {
  newRecording: "New recording",
  screenshotScreen: "Screenshot of the screen",
  screenshotWindow: "Screenshot of a window",
  screenshotArea: "Screenshot of an area",
  recordingStatus: "Recording · {time}",
  pausedStatus: "Paused · {time}",
  stop: "Stop recording",
  pause: "Pause",
  resume: "Resume",
  agentsHeading: "Agents at work: {count}",
  agentEditing: "{agent} is editing {project}",
  agentRendering: "{agent} is looking at {project}",
  agentExporting: "{agent} is exporting {project}",
  untitled: "Untitled",
  recent: "Recent projects",
  open: "Open Quillmont",
  settings: "Settings…",
  quit: "Quit Quillmont",
  tooltip: "Quillmont",
  tooltipAgents: "Quillmont · {count} agents at work",
  tooltipRecording: "Quillmont · recording {time}",
};

export const TRAY_ACCELERATORS: Record<string, string> = {
  settings: "Ctrl+,",
  quit: "Ctrl+Q",
};

// Every label in the shown language ("tray." keys of a language pack), English where it has none.
export function trayLabels(say: Say): Record<string, string> {
  const out: Record<string, string> = {};
  for (const [key, english] of Object.entries(TRAY_ENGLISH)) out[key] = say(`tray.${key}`, english);
  return out;
}
