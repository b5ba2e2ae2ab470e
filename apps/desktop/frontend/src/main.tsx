import { render } from "preact";
import { App } from "./app.js";
import { playhead, select, selection } from "./screens/editor-state.js";
import { queueExport } from "./screens/export-queue.js";
import { importLut } from "./screens/inspector.js";
import {
  downloadLink,
  importPaths,
  outlines,
  refreshPictures,
  relinkTo,
  thumbnails,
} from "./screens/media-panel.js";
import { clipPoint, drawStats, timePoint, timelineView } from "./screens/timeline.js";
import { edit, editsSettled, mirrorSnapshot } from "./store.js";
import "./styles.css";

// Lets automated tests drive the page's own edit road and read its mirror.
(window as unknown as { quillmontPage: object }).quillmontPage = {
  edit,
  editsSettled,
  mirror: mirrorSnapshot,
  queueExport,
  media: {
    importPaths,
    downloadLink,
    relinkTo,
    refreshPictures,
    thumbnails: () => ({ ...thumbnails.value }),
    outlines: () => ({ ...outlines.value }),
  },
  timeline: {
    clipPoint,
    timePoint,
    view: () => ({ ...timelineView }),
    stats: () => ({ ...drawStats }),
    playhead: () => playhead.value,
    setPlayhead: (us: number) => (playhead.value = us),
    selection: () => [...selection.value],
    select,
  },
  // The inspector's LUT choice without its file dialog.
  inspector: { importLut },
};

render(<App />, document.getElementById("app")!);
