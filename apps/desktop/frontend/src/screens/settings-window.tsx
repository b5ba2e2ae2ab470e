// The settings in a window of their own: the program opens it by label ("settings") at the
// settings page with "window=settings" in its address, where the page shows only the settings.
// The tray's Settings entry and the settings page's button open it; an open one stays as it is.
import { onEvent } from "../bridge.js";
import { attemptShell } from "../store.js";

export function inSettingsWindow(): boolean {
  return new URLSearchParams(location.search).get("window") === "settings";
}

export function openSettingsWindow(): Promise<unknown> {
  return attemptShell("shell_window_open", { label: "settings" });
}

// The tray's items reach the main window's page only.
export function followTraySettings(): () => void {
  return onEvent("tray:action", (payload) => {
    if (payload === "settings") void openSettingsWindow();
  });
}

export function SettingsWindowButton() {
  if (inSettingsWindow()) return null;
  return (
    <button
      type="button"
      class="secondary small"
      data-testid="open-settings-window"
      onClick={() => void openSettingsWindow()}
    >
      Open in a window
    </button>
  );
}
