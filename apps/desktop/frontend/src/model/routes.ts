// The page's places, kept in the address after "#": the library, the editor of one package,
// and the settings.
export type Route =
  | { name: "library" }
  | { name: "editor"; path: string | null }
  | { name: "settings" }
  | { name: "brands" }
  | { name: "assets" }
  | { name: "looks" }
  | { name: "screenshot"; path: string | null };

export function parseRoute(hash: string): Route {
  const h = hash.startsWith("#") ? hash.slice(1) : hash;
  const parts = h.split("/").filter((s, i) => i > 0 || s !== "");
  const [head, ...rest] = parts;
  if (head === "editor") {
    const p = rest.join("/");
    return { name: "editor", path: p ? safeDecode(p) : null };
  }
  if (head === "settings") return { name: "settings" };
  if (head === "brands") return { name: "brands" };
  if (head === "assets") return { name: "assets" };
  if (head === "looks") return { name: "looks" };
  if (head === "screenshot")
    return { name: "screenshot", path: rest.length ? safeDecode(rest.join("/")) : null };
  return { name: "library" };
}

export function routeHash(route: Route): string {
  switch (route.name) {
    case "library":
      return "#/library";
    case "settings":
      return "#/settings";
    case "brands":
      return "#/brands";
    case "assets":
      return "#/assets";
    case "looks":
      return "#/looks";
    case "screenshot":
      return route.path ? `#/screenshot/${encodeURIComponent(route.path)}` : "#/screenshot";
    case "editor":
      return route.path ? `#/editor/${encodeURIComponent(route.path)}` : "#/editor";
  }
}

function safeDecode(s: string): string | null {
  try {
    return decodeURIComponent(s);
  } catch {
    return null;
  }
}
