// The three built-in pages of the browser interface.
#include "pages.h"

namespace dozuvurez::http::server::web::pages {

const char* const kForbidden = R"HTML(<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<title>DozuvUrez</title>
</head>
<body>
<h1>403 Forbidden</h1>
<p>You don't have permission to access this resource.</p>
</body>
</html>
)HTML";

const char* const kDownload = R"HTML(<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>DozuvUrez</title>
<style>
body { font-family: sans-serif, system-ui; margin: 0; line-height: 1.5; text-align: center; }
h1 { padding: 0.5em; }
a { color: white; text-decoration: none; }
#file-list { width: 100%; max-width: 1000px; margin: 0 auto; padding: 0 1em; text-align: left; box-sizing: border-box; }
#single-file { width: 100%; max-width: 400px; margin: 0 auto; padding: 0 1em; text-align: left; box-sizing: border-box; }
.file-item { display: table; width: 100%; padding: 0.5em 1em; background: #00796B; border-radius: 0.5em; margin-bottom: 1em; float: left; box-sizing: border-box; }
.file-item:hover { background: #009688; }
.file-index-cell, .file-name-cell, .file-size-cell { display: table-cell; vertical-align: middle; }
.file-index-cell, .file-size-cell { font-size: 0.8em; color: #E0E0E0; white-space: nowrap; }
.file-name-cell { width: 100%; padding: 0 0.5em; }
@media (min-width: 768px) {
  #file-list .file-item { width: 48%; margin-right: 2%; }
  #file-list .file-item:nth-child(2n) { margin-right: 0; }
}
</style>
</head>
<body>
<noscript>DozuvUrez requires JavaScript, which is currently disabled. Please enable it and try again.</noscript>
<h1>DozuvUrez</h1>
<p id="status-text"></p>
<div id="file-list"></div>
<div id="single-file"></div>
<script>
(function () {
  var API = "/api/dozuvurez/v2";
  var texts = null;
  var pin = null;
  var pairs = window.location.search.replace(/^\?/, "").split("&");
  for (var i = 0; i < pairs.length; i++) {
    var kv = pairs[i].split("=");
    if (kv[0] === "pin") { pin = decodeURIComponent(kv[1] || ""); break; }
  }
  var stored = null;
  try { stored = window.sessionStorage.getItem("sessionId"); } catch (e) {}

  function status(text) { document.getElementById("status-text").innerHTML = escapeHtml(text); }
  function escapeHtml(s) {
    if (s === undefined || s === null) return "";
    return String(s).replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;")
      .replace(/"/g, "&quot;").replace(/'/g, "&#039;");
  }
  function formatSize(n) {
    if (n < 1024) return n + " B";
    if (n < 1024 * 1024) return (n / 1024).toFixed(1) + " KB";
    if (n < 1024 * 1024 * 1024) return (n / (1024 * 1024)).toFixed(1) + " MB";
    return (n / (1024 * 1024 * 1024)).toFixed(1) + " GB";
  }
  function request(method, url, done) {
    var xhr = new XMLHttpRequest();
    xhr.onreadystatechange = function () {
      if (xhr.readyState === 4) done(xhr.status, xhr.responseText);
    };
    xhr.open(method, url, true);
    xhr.send(null);
  }
  function ask(repeated, done) {
    var text = texts.enterPin + (repeated ? "\n" + texts.invalidPin : "");
    var entered = window.prompt(text, "");
    if (!entered) { status(texts.invalidPin); return; }
    done(entered);
  }
  function prepare(query, repeated) {
    status(texts.waiting);
    request("POST", API + "/prepare-download" + query, function (code, body) {
      if (code === 401) {
        ask(repeated, function (entered) {
          prepare("?pin=" + encodeURIComponent(entered), true);
        });
      } else if (code === 403) {
        status(texts.rejected);
      } else if (code === 429) {
        status(texts.tooManyAttempts);
      } else if (code !== 200) {
        status("Error: " + code);
      } else {
        show(JSON.parse(body));
      }
    });
  }
  function show(answer) {
    try { window.sessionStorage.setItem("sessionId", answer.sessionId); } catch (e) {}
    var ids = [];
    for (var id in answer.files) {
      if (Object.prototype.hasOwnProperty.call(answer.files, id)) ids.push(id);
    }
    status(texts.files + " (" + ids.length + ")");
    var html = "";
    for (var k = 0; k < ids.length; k++) {
      var f = answer.files[ids[k]];
      html += "<a class=\"file-item\" href=\"" + API + "/download?sessionId=" +
        encodeURIComponent(answer.sessionId) + "&fileId=" + encodeURIComponent(ids[k]) + "\">" +
        "<span class=\"file-index-cell\">" + (k + 1) + "</span>" +
        "<span class=\"file-name-cell\">" + escapeHtml(f.fileName) + "</span>" +
        "<span class=\"file-size-cell\">" + formatSize(f.size) + "</span></a>";
    }
    document.getElementById(ids.length === 1 ? "single-file" : "file-list").innerHTML = html;
  }
  request("GET", "/i18n.json", function (code, body) {
    if (code !== 200) return;
    texts = JSON.parse(body);
    var query = "";
    if (stored) {
      query = "?sessionId=" + encodeURIComponent(stored);
      if (pin !== null) query += "&pin=" + encodeURIComponent(pin);
    } else if (pin !== null) {
      query = "?pin=" + encodeURIComponent(pin);
    }
    prepare(query, false);
  });
})();
</script>
</body>
</html>
)HTML";

const char* const kUpload = R"HTML(<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>DozuvUrez</title>
<style>
body { font-family: sans-serif, system-ui; margin: 0; line-height: 1.5; text-align: center; }
h1 { padding: 0.5em; }
#content { width: 100%; max-width: 400px; margin: 15vh auto 0 auto; padding: 1em; border: 2px dashed transparent; border-radius: 0.5em; box-sizing: border-box; }
#content.drag-over { border-color: #00796B; background: #E0F2F1; }
#upload-button { width: 100%; padding: 1em; font: inherit; font-size: 1.5em; color: white; background: #00796B; border: none; border-radius: 0.5em; cursor: pointer; }
#upload-button:hover { background: #009688; }
#status-text, #progress-text { display: none; font-size: 1.5em; }
#status-text.error { color: #C62828; }
#drop-hint { margin-top: 0.75em; color: #616161; }
</style>
</head>
<body>
<noscript>DozuvUrez requires JavaScript, which is currently disabled. Please enable it and try again.</noscript>
<h1>DozuvUrez</h1>
<div id="content">
<button id="upload-button">Upload</button>
<p id="drop-hint">Place items to share.</p>
<input id="file-input" type="file" multiple hidden>
<p id="status-text"></p>
<p id="progress-text"></p>
</div>
<script>
(function () {
  var API = "/api/dozuvurez/v2";
  var texts = {};
  var pin = null;
  var uploading = false;
  var depth = 0;
  var pairs = window.location.search.replace(/^\?/, "").split("&");
  for (var i = 0; i < pairs.length; i++) {
    var kv = pairs[i].split("=");
    if (kv[0] === "pin") { pin = decodeURIComponent(kv[1] || ""); break; }
  }
  var zone = document.getElementById("content");
  var button = document.getElementById("upload-button");
  var hint = document.getElementById("drop-hint");
  var input = document.getElementById("file-input");
  var statusLine = document.getElementById("status-text");
  var progress = document.getElementById("progress-text");

  function showStatus(text, isError) {
    statusLine.textContent = text;
    statusLine.className = isError ? "error" : "";
    statusLine.style.display = "block";
  }
  function setIdle() {
    uploading = false;
    button.style.display = "";
    hint.style.display = "";
  }
  function fail(text) {
    setIdle();
    showStatus(text, true);
  }
  function errorText(code) { return code === 0 ? "Error" : "Error: " + code; }
  function fingerprint() {
    var fp = null;
    try { fp = window.sessionStorage.getItem("fingerprint"); } catch (e) {}
    if (!fp) {
      fp = "web-";
      for (var k = 0; k < 32; k++) fp += "0123456789abcdef".charAt(Math.floor(Math.random() * 16));
      try { window.sessionStorage.setItem("fingerprint", fp); } catch (e) {}
    }
    return fp;
  }
  function send(method, url, body, done) {
    var xhr = new XMLHttpRequest();
    xhr.onreadystatechange = function () {
      if (xhr.readyState === 4) done(xhr.status, xhr.responseText);
    };
    xhr.open(method, url, true);
    xhr.send(body);
  }
  function start(files) {
    uploading = true;
    button.style.display = "none";
    hint.style.display = "none";
    progress.style.display = "none";
    showStatus(texts.waiting || "", false);
    var offer = { info: { alias: "Web Browser", version: "2.1", deviceType: "web", fingerprint: fingerprint(),
                          port: 0, protocol: window.location.protocol === "https:" ? "https" : "http",
                          download: false }, files: {} };
    var byId = {};
    for (var n = 0; n < files.length; n++) {
      var id = String(n);
      byId[id] = files[n];
      offer.files[id] = { id: id, fileName: files[n].name, size: files[n].size,
                          fileType: files[n].type || "application/octet-stream" };
    }
    var body = JSON.stringify(offer);
    function prepare(repeated) {
      var url = API + "/prepare-upload" + (pin !== null ? "?pin=" + encodeURIComponent(pin) : "");
      send("POST", url, body, function (code, text) {
        if (code === 401) {
          var entered = window.prompt((texts.enterPin || "") + (repeated ? "\n" + (texts.invalidPin || "") : ""), "");
          if (!entered) { fail(texts.invalidPin || ""); return; }
          pin = entered;
          prepare(true);
        } else if (code === 429) { fail(texts.tooManyAttempts || "");
        } else if (code === 403 || code === 204) { fail(texts.uploadRejected || "");
        } else if (code === 409) { fail(texts.busy || "");
        } else if (code !== 200) { fail(errorText(code));
        } else { upload(JSON.parse(text), byId); }
      });
    }
    prepare(false);
  }
  function upload(answer, byId) {
    var ids = [];
    for (var id in answer.files) {
      if (Object.prototype.hasOwnProperty.call(answer.files, id)) ids.push(id);
    }
    var done = 0;
    statusLine.style.display = "none";
    progress.style.display = "block";
    progress.textContent = done + "/" + ids.length + " file(s)";
    function next() {
      if (done >= ids.length) {
        setIdle();
        statusLine.style.display = "none";
        return;
      }
      var fid = ids[done];
      var url = API + "/upload?sessionId=" + encodeURIComponent(answer.sessionId) + "&fileId=" +
        encodeURIComponent(fid) + "&token=" + encodeURIComponent(answer.files[fid]);
      send("POST", url, byId[fid], function (code) {
        if (code !== 200) { fail(errorText(code)); return; }
        done++;
        progress.textContent = done + "/" + ids.length + " file(s)";
        next();
      });
    }
    next();
  }
  function hasFiles(e) {
    var types = e.dataTransfer && e.dataTransfer.types;
    if (!types) return false;
    for (var t = 0; t < types.length; t++) if (types[t] === "Files") return true;
    return false;
  }
  button.addEventListener("click", function () { input.click(); });
  input.addEventListener("change", function () {
    if (input.files && input.files.length > 0) start(input.files);
    input.value = "";
  });
  document.addEventListener("dragenter", function (e) {
    if (!hasFiles(e)) return;
    e.preventDefault();
    if (!uploading) { depth++; zone.className = "drag-over"; }
  });
  document.addEventListener("dragover", function (e) {
    if (!hasFiles(e)) return;
    e.preventDefault();
    if (uploading) e.dataTransfer.dropEffect = "none";
  });
  document.addEventListener("dragleave", function (e) {
    if (!hasFiles(e)) return;
    e.preventDefault();
    if (depth > 0) { depth--; if (depth === 0) zone.className = ""; }
  });
  document.addEventListener("drop", function (e) {
    if (!hasFiles(e)) return;
    e.preventDefault();
    depth = 0;
    zone.className = "";
    if (uploading) return;
    var files = [];
    var items = e.dataTransfer.items;
    if (items && items.length && items[0].webkitGetAsEntry) {
      for (var n = 0; n < items.length; n++) {
        var entry = items[n].webkitGetAsEntry();
        if (entry && entry.isFile) files.push(items[n].getAsFile());
      }
    } else {
      for (var m = 0; m < e.dataTransfer.files.length; m++) files.push(e.dataTransfer.files[m]);
    }
    if (files.length > 0) start(files);
  });
  send("GET", "/i18n.json", null, function (code, text) {
    if (code !== 200) return;
    texts = JSON.parse(text);
    if (texts.dropHint) hint.textContent = texts.dropHint;
  });
})();
</script>
</body>
</html>
)HTML";

}  // namespace dozuvurez::http::server::web::pages
