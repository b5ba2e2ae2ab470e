// The page the program carries when it is built without its front end: it lists the projects
// library through the bridge, so the program's start-up and the bridge can be seen working.
async function call(name, args = {}) {
  const reply = await fetch("ipc://localhost/" + name, {
    method: "POST",
    headers: { "Content-Type": "application/json" },
    body: JSON.stringify(args),
  });
  const value = await reply.json();
  if (!reply.ok) throw value;
  return value;
}

window.addEventListener("qm-event", (e) => {
  document.body.dataset.lastEvent = e.detail.name;
});

async function show() {
  document.getElementById("route").textContent = location.hash;
  const status = document.getElementById("status");
  try {
    const listing = await call("library_list");
    status.textContent = listing.projects.length + " projects in " + listing.folder;
    const list = document.getElementById("projects");
    for (const p of listing.projects) {
      const item = document.createElement("li");
      item.textContent = p.title;
      list.appendChild(item);
    }
  } catch (error) {
    status.textContent = typeof error === "string" ? error : error.message;
  }
  document.body.dataset.ready = "yes";
  console.log("[page] " + location.href + " " + status.textContent);
}

show();
