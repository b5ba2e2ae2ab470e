import assert from "node:assert/strict";
import { test } from "node:test";
import { recordFailure } from "../model/record-failure.js";

test("a recording that can't start says what is missing; the system's text stays as detail", () => {
  const rows = [
    [
      "no session bus: Cannot autolaunch D-Bus without X11 $DISPLAY",
      /session bus \(D-Bus\), and none is running/,
    ],
    [
      "the session bus: Could not connect: No such file or directory",
      /session bus \(D-Bus\), and none is running/,
    ],
    ["the desktop portal did not answer CreateSession", /screen-cast portal isn't running/],
    [
      "CreateSession: GDBus.Error:org.freedesktop.DBus.Error.ServiceUnknown: The name is not activatable",
      /screen-cast portal/,
    ],
  ];
  for (const [raw, said] of rows) {
    const f = recordFailure(raw);
    assert.match(f.text, said, raw);
    assert.doesNotMatch(f.text, /GDBus|GLib|org\.freedesktop|\$DISPLAY/, raw);
    assert.equal(f.detail, raw);
  }
  // The person's own refusal and other failures read as they are, with nothing folded away.
  for (const raw of [
    "the desktop portal refused CreateSession (1)",
    "That screen or window isn't available any more.",
  ]) {
    assert.deepEqual(recordFailure(raw), { text: raw, detail: null });
  }
});
