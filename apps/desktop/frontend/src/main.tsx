import { render } from "preact";
import { App } from "./app.js";
import { queueExport } from "./screens/export-queue.js";
import { edit, mirrorSnapshot } from "./store.js";
import "./styles.css";

// Lets automated tests drive the page's own edit road and read its mirror.
(window as unknown as { quillmontPage: object }).quillmontPage = {
  edit, mirror: mirrorSnapshot, queueExport,
};

render(<App />, document.getElementById("app")!);
