// The emoji picker's grid: the emoji in chunks, each chunk's pictures asked of the program the
// first time it comes into view, in the look and skin tone chosen (the glyph shows until then).
import { signal } from "@preact/signals";
import { useEffect, useRef } from "preact/hooks";
import { invoke } from "../bridge.js";
import { type Emoji, type EmojiLook, pictureBatches, pictureKey, type SkinTone } from "../model/emoji.js";

// Pictures by look and key: a data address, or null when the program has none.
const pictures = signal<Record<string, string | null>>({});
const asking = new Set<string>();
const CHUNK = 60;

async function askPictures(look: EmojiLook, keys: string[]) {
  const id = (k: string) => `${look}:${k}`;
  for (const batch of pictureBatches(keys, (k) => id(k) in pictures.value || asking.has(id(k)))) {
    batch.forEach((k) => asking.add(id(k)));
    try {
      const got = await invoke("emoji_pictures", { look, keys: batch });
      const next = { ...pictures.value };
      batch.forEach(
        (k, i) => (next[id(k)] = Array.isArray(got) && typeof got[i] === "string" ? got[i] : null),
      );
      pictures.value = next;
    } catch {
      // Asked again when the chunk next comes into view.
    } finally {
      batch.forEach((k) => asking.delete(id(k)));
    }
  }
}

function Chunk({
  list,
  look,
  tone,
  onPick,
}: {
  list: Emoji[];
  look: EmojiLook;
  tone: SkinTone | null;
  onPick: (e: Emoji) => void;
}) {
  const ref = useRef<HTMLDivElement>(null);
  const keys = list.map((e) => pictureKey(e, tone));
  const wanted = keys.join(" ");
  useEffect(() => {
    const el = ref.current;
    if (!el) return;
    const seen = new IntersectionObserver(
      (entries) => {
        if (!entries.some((x) => x.isIntersecting)) return;
        seen.disconnect();
        void askPictures(look, keys);
      },
      { rootMargin: "200px" },
    );
    seen.observe(el);
    return () => seen.disconnect();
  }, [look, wanted]);
  return (
    <div class="emoji-grid" ref={ref}>
      {list.map((e, i) => {
        const url = pictures.value[`${look}:${keys[i]}`];
        return (
          <button
            key={e.id}
            class="emoji-item"
            data-testid="emoji-item"
            data-emoji-id={e.id}
            data-moving={e.moving ? "true" : "false"}
            title={e.name}
            onClick={() => onPick(e)}
          >
            {url ? (
              <img src={url} alt={e.name} draggable={false} data-testid="emoji-picture" />
            ) : (
              <span class="emoji-glyph">{e.glyph}</span>
            )}
            {e.moving && <span class="emoji-moving" aria-label="moves" />}
          </button>
        );
      })}
    </div>
  );
}

export function EmojiGrid(props: {
  list: Emoji[];
  look: EmojiLook;
  tone: SkinTone | null;
  onPick: (e: Emoji) => void;
}) {
  const chunks: Emoji[][] = [];
  for (let i = 0; i < props.list.length; i += CHUNK) chunks.push(props.list.slice(i, i + CHUNK));
  return (
    <div class="emoji-chunks" data-testid="emoji-grid">
      {chunks.map((c) => (
        <Chunk key={c[0].id} {...props} list={c} />
      ))}
    </div>
  );
}
