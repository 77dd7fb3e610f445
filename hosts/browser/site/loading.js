// How the page gets its program: the .wasm compiled as it streams in and the .js beside it, with
// a plain message naming what failed when either cannot load (a missing file, a server that
// sends the wrong type), instead of a black page. Also registers the service worker that keeps
// the site for offline play, and moves a page not yet played onto a new version at once.
"use strict";
window.brimvoltLoading = (() => {
  let failure = null;  // the first failure shown, for tests and tools: {file, reason}
  const progress = { received: 0, total: 0 };  // the program's bytes so far (total 0: unknown)
  // Each build's size, which the site's build writes in: a compressed answer's length is not it.
  const kSizes = { /*@SIZES@*/ };
  let programCompiled;
  const compiled = new Promise((resolve) => (programCompiled = resolve));

  function Show(file, reason) {
    if (failure) return;
    failure = { file, reason };
    const box = document.createElement("div");
    box.id = "load-failure";
    box.setAttribute("role", "alert");
    box.style.cssText = "position:fixed;inset:auto 0 0 0;margin:2em auto;max-width:40em;" +
      "padding:1em 1.5em;background:#aa0000;color:#fff;font:16px/1.4 sans-serif;" +
      "border:2px solid #fff;z-index:10";
    const title = document.createElement("strong");
    title.textContent = "The game could not load.";
    const detail = document.createElement("p");
    detail.style.margin = "0.5em 0";
    detail.textContent = `${file}: ${reason}.`;
    const hint = document.createElement("p");
    hint.style.margin = "0";
    hint.textContent = "Reload the page to try again. If this stays, the site is incomplete " +
      "or its server is set up wrongly.";
    box.append(title, detail, hint);
    document.body.append(box);
  }

  // Shows the failure and gives back an error to reject with.
  function Fail(file, reason) {
    Show(file, reason);
    return new Error(`${file}: ${reason}`);
  }

  function HttpStatus(response) {
    return `the server answered ${response.status}${response.statusText ? " " +
      response.statusText : ""}`;
  }

  async function Compile(file) {
    try {
      return await CompileProgram(file);
    } finally {
      programCompiled();
    }
  }

  async function CompileProgram(file) {
    let response;
    try {
      response = await fetch(file);
    } catch (error) {
      throw Fail(file, `could not be fetched (${error.message})`);
    }
    if (!response.ok) throw Fail(file, HttpStatus(response));
    response = Counted(response, file);
    const type = (response.headers.get("Content-Type") || "").split(";")[0].trim();
    if (WebAssembly.compileStreaming && type !== "application/wasm") {
      throw Fail(file, `the server sent it as ${type || "a file without a type"}, where a ` +
        "WebAssembly program must come as application/wasm");
    }
    try {
      return WebAssembly.compileStreaming
        ? await WebAssembly.compileStreaming(response)
        : await WebAssembly.compile(await response.arrayBuffer());
    } catch (error) {
      throw Fail(file, `is not a program this browser can run (${error.message})`);
    }
  }

  // The response again, counting its bytes as they come for the loading bar. A compressed one's
  // length is not the length of what it brings: without the build's size its bar only shows that
  // it is under way.
  function Counted(response, file) {
    if (!response.body || !window.ReadableStream) return response;
    const length = Number(response.headers.get("Content-Length")) || 0;
    progress.total = kSizes[file] || (response.headers.get("Content-Encoding") ? 0 : length);
    const reader = response.body.getReader();
    const counted = new ReadableStream({
      async pull(controller) {
        const { done, value } = await reader.read();
        if (done) return controller.close();
        progress.received += value.length;
        controller.enqueue(value);
      },
      cancel: (reason) => reader.cancel(reason),
    });
    return new Response(counted, { status: response.status, headers: response.headers });
  }

  function LoadScript(file, onload) {
    const script = document.createElement("script");
    script.src = file;
    script.onload = onload;
    script.onerror = () => {
      // The element does not say why: ask the server again for its answer.
      fetch(file, { method: "HEAD" })
        .then((response) => Show(file, response.ok ? "it could not be run" : HttpStatus(response)))
        .catch((error) => Show(file, `could not be fetched (${error.message})`));
    };
    document.body.append(script);
  }

  if ("serviceWorker" in navigator && location.protocol !== "file:") {
    const updating = navigator.serviceWorker.controller !== null;
    navigator.serviceWorker.addEventListener("controllerchange", () => {
      // A new version of the site took over from the one that served this page: a page that
      // nobody has typed on yet reloads into it; one in play keeps its version to the end.
      const untouched = window.brimvolt && brimvolt.session <= 1 && brimvolt.keys.length === 0;
      if (updating && untouched) location.reload();
    });
    // Registered once the program is in, so that its caching of the whole site does not hold
    // up the first visit.
    const loaded = new Promise((resolve) => addEventListener("load", resolve));
    Promise.all([loaded, compiled]).then(() =>
      navigator.serviceWorker.register("sw.js").catch(() => {}));
  }

  return {
    compile: Compile,
    loadScript: LoadScript,
    // The program could not start after it loaded (its module would not instantiate).
    failed: (file, error) => Show(file, `the program would not start (${error.message})`),
    failure: () => failure,
    progress: () => progress,
  };
})();
