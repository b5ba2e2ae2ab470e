import assert from "node:assert/strict";
import { test } from "node:test";
import { TRAY_ACCELERATORS, trayLabels } from "../model/tray.js";

test("the page gives the tray every label it shows, in the window's language, with its placeholders", () => {
  const english = trayLabels((_key, text) => text);
  // Each key the tray menu reads, with the placeholders the program fills in.
  const wanted = [
    ["newRecording", []],
    ["screenshotScreen", []],
    ["screenshotWindow", []],
    ["screenshotArea", []],
    ["recordingStatus", ["{time}"]],
    ["pausedStatus", ["{time}"]],
    ["stop", []],
    ["pause", []],
    ["resume", []],
    ["agentsHeading", ["{count}"]],
    ["agentEditing", ["{project}", "{agent}"]],
    ["agentRendering", ["{project}", "{agent}"]],
    ["agentExporting", ["{project}", "{agent}"]],
    ["untitled", []],
    ["recent", []],
    ["open", []],
    ["settings", []],
    ["quit", []],
    ["tooltip", []],
    ["tooltipAgents", ["{count}"]],
    ["tooltipRecording", ["{time}"]],
  ];
  assert.deepEqual(Object.keys(english).sort(), wanted.map(([k]) => k).sort());
  for (const [key, holes] of wanted) {
    assert.ok(english[key].trim().length > 0, key);
    for (const hole of holes) assert.ok(english[key].includes(hole), `${key} lacks ${hole}`);
  }
  // A language pack's "tray." texts take the place of the English ones.
  const french = trayLabels((key, text) => (key === "tray.quit" ? "Quitter" : text));
  assert.equal(french.quit, "Quitter");
  assert.equal(french.open, english.open);
  assert.deepEqual(Object.keys(TRAY_ACCELERATORS).sort(), ["quit", "settings"]);
});
