// The lane heads beside the timeline's canvas: each lane's colour and name, with its mute or
// hide switch and its lock, and over them the note that higher picture lanes draw in front.
import type { RefObject } from "preact";
import type { EditCommandName } from "../gen.js";
import { isPictureTrack, type LaneRow } from "../model/timeline.js";
import { LANE_HEIGHT, RULER_HEIGHT } from "../model/timeline-view.js";
import { edit, jsonEditCall } from "../store.js";
import { TRACK_COLOURS } from "./timeline-paint.js";

const AUDIO_TRACKS = new Set(["microphone", "system_audio", "music", "sound_effects", "interaction_sounds"]);

type LaneSwitch = "locked" | "muted" | "hidden";

// The edit command that flips each of a lane's switches.
const SWITCH_COMMANDS = {
  locked: "lane_set_locked",
  muted: "lane_set_muted",
  hidden: "lane_set_hidden",
} as const satisfies Record<LaneSwitch, EditCommandName>;

function laneEdit(lane: LaneRow, key: LaneSwitch) {
  void edit("command_execute", {
    call: jsonEditCall({
      command: SWITCH_COMMANDS[key],
      args: { track: lane.track, lane_index: lane.laneIndex, [key]: !lane[key] },
    }),
    merge: null,
  });
}

export function LaneHeads({ rows, heads }: { rows: LaneRow[]; heads: RefObject<HTMLDivElement> }) {
  return (
    <div class="tl-heads">
      <div class="tl-corner" style={{ height: `${RULER_HEIGHT}px` }}>
        {rows.some((l) => isPictureTrack(l.track)) && (
          <span
            class="tl-depth"
            data-testid="lane-depth"
            title="Picture lanes higher in the list are drawn in front"
          >
            ▲ In front
          </span>
        )}
      </div>
      <div class="tl-head-list" ref={heads}>
        {rows.map((lane) => (
          <LaneHead key={lane.key} lane={lane} />
        ))}
      </div>
    </div>
  );
}

function LaneHead({ lane }: { lane: LaneRow }) {
  return (
    <div
      class={`tl-head ${lane.locked ? "locked" : ""}`}
      data-testid="lane"
      data-track={lane.track}
      data-lane={lane.laneIndex}
      style={{ height: `${LANE_HEIGHT}px` }}
      title={isPictureTrack(lane.track) ? "Drawn in front of the picture lanes below it" : undefined}
    >
      <span class="tl-swatch" style={{ background: (TRACK_COLOURS[lane.track] ?? TRACK_COLOURS.group)[1] }} />
      <span class="lane-name" title={lane.name}>
        {lane.name}
      </span>
      {AUDIO_TRACKS.has(lane.track) ? (
        <button
          class={`lane-flag ${lane.muted ? "on" : ""}`}
          title={lane.muted ? "Unmute" : "Mute"}
          data-testid="lane-mute"
          onClick={() => laneEdit(lane, "muted")}
        >
          M
        </button>
      ) : (
        <button
          class={`lane-flag ${lane.hidden ? "on" : ""}`}
          title={lane.hidden ? "Show" : "Hide"}
          data-testid="lane-hide"
          onClick={() => laneEdit(lane, "hidden")}
        >
          {lane.hidden ? "◌" : "◉"}
        </button>
      )}
      <button
        class={`lane-flag ${lane.locked ? "on" : ""}`}
        title={lane.locked ? "Unlock" : "Lock"}
        data-testid="lane-lock"
        onClick={() => laneEdit(lane, "locked")}
      >
        <Padlock closed={lane.locked} />
      </button>
    </div>
  );
}

// A padlock in the lane's text colour, its shackle open or shut.
function Padlock({ closed }: { closed: boolean }) {
  return (
    <svg
      width="11"
      height="12"
      viewBox="0 0 11 12"
      aria-hidden="true"
      fill="none"
      stroke="currentColor"
      stroke-width="1.4"
    >
      <rect x="1" y="5.5" width="9" height="6" rx="1.2" fill={closed ? "currentColor" : "none"} />
      <path d={closed ? "M3 5.5V3.8a2.5 2.5 0 0 1 5 0v1.7" : "M3 5.5V3.8a2.5 2.5 0 0 1 4.9-.7"} />
    </svg>
  );
}
