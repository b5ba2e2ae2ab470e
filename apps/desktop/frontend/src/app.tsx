import { useEffect, useState } from "preact/hooks";
import { parseRoute, type Route } from "./model/routes.js";
import { Errors } from "./screens/errors.js";
import { AgentFolderAsk } from "./screens/agent-folder-ask.js";
import { EditorScreen } from "./screens/editor.js";
import { LibraryScreen, showReopenedProject } from "./screens/library.js";
import { SettingsScreen } from "./screens/settings.js";
import { BrandsScreen } from "./screens/brands.js";
import { AssetsScreen } from "./screens/assets.js";
import { LooksScreen } from "./screens/looks.js";
import { followTraySettings, inSettingsWindow } from "./screens/settings-window.js";
import { PassCardDialog, passOpen } from "./screens/pass-card.js";
import { restoreLanguage, text } from "./screens/language-text.js";
import { RecordingWindowPage, recordingWindow } from "./screens/recording-windows.js";
import { followTray } from "./screens/tray.js";
import { followTrayRecording, RecordButton, RecordDialog } from "./screens/record-dialog.js";
import { followScreenshotExports, ScreenshotEditor } from "./screens/screenshot-editor.js";

export function App() {
  const [route, setRoute] = useState<Route>(() => parseRoute(location.hash));
  useEffect(() => {
    const on = () => setRoute(parseRoute(location.hash));
    window.addEventListener("hashchange", on);
    return () => window.removeEventListener("hashchange", on);
  }, []);
  useEffect(() => (inSettingsWindow() ? undefined : followTraySettings()), []);
  useEffect(() => (inSettingsWindow() || recordingWindow() ? undefined : followTray()), []);
  useEffect(() => void restoreLanguage(), []);
  useEffect(() => (inSettingsWindow() || recordingWindow() ? undefined : followTrayRecording()), []);
  useEffect(() => void (inSettingsWindow() || recordingWindow() ? undefined : showReopenedProject()), []);
  useEffect(() => (inSettingsWindow() || recordingWindow() ? undefined : followScreenshotExports()), []);
  const recorder = recordingWindow();
  if (recorder) return <RecordingWindowPage label={recorder} />;
  if (inSettingsWindow()) {
    return (
      <div class="shell settings-window">
        <main class="content">
          <SettingsScreen />
        </main>
        <Errors />
      </div>
    );
  }
  return (
    <div class="shell">
      <nav class="rail" aria-label="Main">
        <div class="brand" title="Quillmont">
          Q
        </div>
        <a
          class={`rail-item ${route.name === "library" ? "on" : ""}`}
          href="#/library"
          data-testid="nav-library"
        >
          <span class="icon" aria-hidden="true">
            ▦
          </span>
          <span>{text("rail.projects", "Projects")}</span>
        </a>
        <a
          class={`rail-item ${route.name === "editor" ? "on" : ""}`}
          href="#/editor"
          data-testid="nav-editor"
        >
          <span class="icon" aria-hidden="true">
            ▤
          </span>
          <span>{text("rail.editor", "Editor")}</span>
        </a>
        <a
          class={`rail-item ${route.name === "assets" ? "on" : ""}`}
          href="#/assets"
          data-testid="nav-assets"
        >
          <span class="icon" aria-hidden="true">
            ▣
          </span>
          <span>{text("rail.assets", "Assets")}</span>
        </a>
        <a
          class={`rail-item ${route.name === "brands" ? "on" : ""}`}
          href="#/brands"
          data-testid="nav-brands"
        >
          <span class="icon" aria-hidden="true">
            ◐
          </span>
          <span>{text("rail.brands", "Brands")}</span>
        </a>
        <a class={`rail-item ${route.name === "looks" ? "on" : ""}`} href="#/looks" data-testid="nav-looks">
          <span class="icon" aria-hidden="true">
            ◑
          </span>
          <span>{text("rail.looks", "Looks")}</span>
        </a>
        <RecordButton />
        <div class="rail-fill" />
        <button class="rail-item" data-testid="nav-pass" onClick={() => (passOpen.value = true)}>
          <span class="icon" aria-hidden="true">
            ◈
          </span>
          <span>{text("rail.pass", "Pass")}</span>
        </button>
        <a
          class={`rail-item ${route.name === "settings" ? "on" : ""}`}
          href="#/settings"
          data-testid="nav-settings"
        >
          <span class="icon" aria-hidden="true">
            ⚙
          </span>
          <span>{text("rail.settings", "Settings")}</span>
        </a>
      </nav>
      <main class="content">
        {route.name === "library" && <LibraryScreen />}
        {route.name === "editor" && <EditorScreen path={route.path} />}
        {route.name === "settings" && <SettingsScreen />}
        {route.name === "brands" && <BrandsScreen />}
        {route.name === "assets" && <AssetsScreen />}
        {route.name === "looks" && <LooksScreen />}
        {route.name === "screenshot" && route.path && <ScreenshotEditor path={route.path} />}
      </main>
      <RecordDialog />
      <PassCardDialog />
      <Errors />
      <AgentFolderAsk />
    </div>
  );
}
