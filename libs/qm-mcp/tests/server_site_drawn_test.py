"""A brand kit made from a web site by the tool server over its protocol, under a virtual X
server: the page module the server loads draws the page, so the colours and fonts that only the
page's linked stylesheet names are found. Without a display the page is read instead, and the
answer says why. The site stands on this computer under a public-looking name that only the
test build of the server is told to reach; the shipped server, given the same names, reaches
nothing.

usage: server_site_drawn_test.py TEST_PROGRAM PROGRAM
"""

import http.server
import json
import os
import subprocess
import sys
import tempfile
import threading

TEST_PROGRAM, PROGRAM = sys.argv[1], sys.argv[2]
PROBLEMS = []
NAME = "acme.example.test"
NOT_DRAWN = ("the page was read, not drawn: web pages need a display (Wayland or X11) to be drawn "
             "on Linux; its colours and fonts are those its HTML names")


def check(ok, what):
    if not ok:
        PROBLEMS.append(what)


PAGE = ("<!doctype html><html><head><title>Acme Rockets | Home</title>"
        "<meta name='description' content='Rockets for everyone'>"
        "<link rel='stylesheet' href='/style.css'></head>"
        "<body><header><a href='/'><img id='mark' src='/logo.png' alt='Acme'></a></header>"
        "<h1>Rockets</h1><p>Fly with us to the moon and back, every day of the week, in comfort.</p>"
        "<p><a class='button' href='/go'>Book a seat</a></p></body></html>")
# Every colour and font of the brand is here, and none of them in the page's own text.
STYLE = ("html, body { margin: 0 } body { background: #fbfaf7; color: #1a1a2e;"
         " font-family: 'Space Grotesk', sans-serif }"
         " header { background: #e4572e; height: 260px; padding: 24px }"
         " h1 { font-family: 'Playfair Display', serif; font-size: 40px }"
         " .button { background: #17bebb; color: #ffffff; padding: 12px 40px; display: inline-block }")


class Site:
    """The site on 127.0.0.1, noting every path asked of it."""

    def __init__(self, logo):
        self.logo = logo
        self.asked = []
        site = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                site.asked.append(self.path)
                body, kind = {"/": (PAGE.encode(), "text/html"),
                              "/style.css": (STYLE.encode(), "text/css"),
                              "/logo.png": (logo, "image/png")}.get(self.path, (b"no", "text/plain"))
                self.send_response(200 if body != b"no" else 404)
                self.send_header("Content-Type", kind)
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

            def log_message(self, *args):
                pass

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.port = self.server.server_address[1]
        threading.Thread(target=self.server.serve_forever, daemon=True).start()

    def url(self):
        return f"http://{NAME}:{self.port}/"


def environment(home, display):
    env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": home, "XDG_RUNTIME_DIR": home,
           "XDG_DATA_HOME": os.path.join(home, "data"), "XDG_CONFIG_HOME": os.path.join(home, "config"),
           "XDG_CACHE_HOME": os.path.join(home, "cache"), "QM_MCP_LIBRARY": os.path.join(home, "library"),
           "QM_MCP_OFFLINE": "1", "QM_TEST_SERVED_NAMES": f"{NAME}=93.184.216.34>127.0.0.1"}
    if display:
        env["DISPLAY"] = os.environ.get("DISPLAY", "")
    for name in ("ASAN_OPTIONS", "UBSAN_OPTIONS", "XAUTHORITY", "QM_WEB_MODULE",
                 "WEBKIT_SKIA_ENABLE_CPU_RENDERING"):
        if name in os.environ:
            env[name] = os.environ[name]
    # The web engine's own process-wide caches outlive the program's end.
    env["ASAN_OPTIONS"] = env.get("ASAN_OPTIONS", "") + ":detect_leaks=0"
    return env


def from_website(program, home, url, display):
    """The server's answer to brand_kit_from_website: (is error, the result's text)."""
    lines = [{"jsonrpc": "2.0", "id": 1, "method": "initialize",
              "params": {"protocolVersion": "2025-06-18", "capabilities": {},
                         "clientInfo": {"name": "site-drawn-test", "version": "1"}}},
             {"jsonrpc": "2.0", "method": "notifications/initialized"},
             {"jsonrpc": "2.0", "id": 2, "method": "tools/call",
              "params": {"name": "brand_kit_from_website", "arguments": {"url": url}}}]
    sent = "".join(json.dumps(line) + "\n" for line in lines).encode()
    proc = subprocess.run([program, "--tools", "all"], input=sent, capture_output=True,
                          env=environment(home, display), timeout=280)
    for line in proc.stdout.decode("utf-8", "replace").splitlines():
        answer = json.loads(line)
        if answer.get("id") == 2:
            result = answer.get("result", {})
            return bool(result.get("isError")), result.get("content", [{}])[0].get("text", "")
    return True, f"no answer (exit {proc.returncode}): {proc.stderr.decode('utf-8', 'replace')[-2000:]}"


def made_kit(top, site, what, display):
    """The test server's kit from the site, in a home of its own: the answer's result object,
    with the kit checked on disk (empty when no kit was made)."""
    home = os.path.join(top, what)
    failed, text = from_website(TEST_PROGRAM, home, site.url(), display)
    check(not failed, f"{what}: {text}")
    if failed:
        return {}
    result = json.loads(text)
    check(result["brand"].get("name") == "Acme Rockets", f"{what}: brand {result['brand']}")
    logos = result["found"]["logos"]
    check(len(logos) == 1, f"{what}: logos {logos}")
    if logos:
        folder = os.path.dirname(logos[0])
        check(folder.startswith(home), f"{what}: the kit is at {folder}")
        check(os.path.isfile(os.path.join(folder, "brand.json")), f"{what}: no brand.json in {folder}")
        left = [e for e in os.listdir(os.path.dirname(folder)) if e.startswith(".from-website-")]
        check(left == [], f"{what}: work folders left: {left}")
        with open(logos[0], "rb") as f:
            check(f.read() == site.logo, f"{what}: the kit's logo isn't the site's")
    return result


def logo_png(folder):
    path = os.path.join(folder, "logo.png")
    subprocess.run(["ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "color=c=0x2e4ae4:s=96x48",
                    "-frames:v", "1", path], check=True)
    with open(path, "rb") as f:
        return f.read()


def main():
    if not os.environ.get("DISPLAY"):
        print("run under a display (scripts/with-xvfb.sh)")
        return 1
    with tempfile.TemporaryDirectory(prefix="qm-mcp-site-") as top:
        site = Site(logo_png(top))

        # Drawn: what the linked stylesheet makes of the page.
        result = made_kit(top, site, "drawn", display=True)
        if result:
            found = result["found"]
            check("note" not in result, f"drawn: note {result.get('note')!r}")
            check(found["primary"] == "#e4572e", f"drawn: primary {found['primary']}")
            check(found["accent"] == "#17bebb", f"drawn: accent (the button's) {found['accent']}")
            check(found["background"] == "#fbfaf7", f"drawn: background {found['background']}")
            check(found["text"] == "#1a1a2e", f"drawn: text {found['text']}")
            check(found["fonts"] == ["Playfair Display", "Space Grotesk"], f"drawn: fonts {found['fonts']}")
            check(found["description"] == "Rockets for everyone", f"drawn: {found['description']}")
        check("/style.css" in site.asked, f"drawn: the stylesheet was never loaded: {site.asked}")

        # Without a display: the page's own text only, and the answer says why.
        site.asked.clear()
        result = made_kit(top, site, "read", display=False)
        if result:
            check(result.get("note") == NOT_DRAWN, f"read: note {result.get('note')!r}")
            found = result["found"]
            check(found["accent"] is None and found["fonts"] == [], f"read: found {found}")
        check(site.asked == ["/", "/logo.png"], f"read: asked {site.asked}")

        # The shipped server doesn't take the test's names.
        site.asked.clear()
        failed, text = from_website(PROGRAM, os.path.join(top, "shipped"), site.url(), display=True)
        check(failed, f"shipped: made a kit from a site on this computer: {text[:200]}")
        check(site.asked == [], f"shipped: the site was asked {site.asked}")
        site.server.shutdown()

    for p in PROBLEMS:
        print("FAIL:", p)
    return 1 if PROBLEMS else 0


if __name__ == "__main__":
    sys.exit(main())
