// The page's side of the tray: it gives the tray its words when the window opens and again when
// the language changes, and follows the tray's clicks that open a project or a page.
import { effect } from "@preact/signals";
import { invoke, onEvent } from "../bridge.js";
import { routeHash } from "../model/routes.js";
import { go } from "../router.js";
import { TRAY_ACCELERATORS, trayLabels } from "../model/tray.js";
import { showError } from "../store.js";
import { errorText } from "../model/errors.js";
import { shownPack, text } from "./language-text.js";

export function followTray(): () => void {
  const stopLabels = effect(() => {
    void shownPack.value;
    invoke("tray_set_labels", { labels: trayLabels(text), accelerators: TRAY_ACCELERATORS }).catch(
      (e: unknown) => showError(`The tray's menu couldn't be set: ${errorText(e)}`),
    );
  });
  const offOpen = onEvent("tray:open-project", (path) => {
    if (typeof path === "string" && path) go(routeHash({ name: "editor", path }));
  });
  const offNavigate = onEvent("app:navigate", (to) => {
    if (typeof to === "string" && to.startsWith("/")) go(`#${to}`);
  });
  return () => {
    stopLabels();
    offOpen();
    offNavigate();
  };
}
