// The remote panel in the browser: shows the terminal's screen on a canvas from the image stream
// the terminal sends over a WebSocket, and sends presses, drags, releases and keys back.
//
// The stream decoder keeps the same state as the terminal's encoder: a range decoder, six adaptive
// models, a cache of cell images, two move-to-front lists and a history per cell. Coder values reach
// 2^31, so the decoder computes with plain numbers (multiplication and division), never with the
// signed 32-bit shift operators.
"use strict";

(function (global) {
  var CMD_NOSYNC = 0;
  var CMD_SYNC = 1;
  var CMD_FILE = 2;
  var BINARY_PROTOCOL = "orvanto-panel-binary";
  var BASE64_PROTOCOL = "orvanto-panel-base64";

  var CACHE_SIZE = 32768;
  var DEPTH = 32;
  var L1_SQ_CACHE_SIZE = 32;
  var L1_COLOR_CACHE_SIZE = 32;
  var RC_FLUSH_SIZE = 6;
  var INSIDE_WINDOW = 4;
  var TWO_32 = 4294967296;
  var BOTTOM = 8388608; // 2^23

  // ---------------------------------------------------------------- bytes received

  // The stream bytes received and not yet decoded, with the read position of the range decoder.
  function ByteQueue() {
    this.bytes = new Uint8Array(65536);
    this.length = 0;
    this.position = 0;
    this.overran = false;
  }
  ByteQueue.prototype.append = function (chunk, from) {
    var count = chunk.length - from;
    if (count <= 0) return;
    if (this.length + count > this.bytes.length) {
      var kept = this.length - this.position;
      var capacity = this.bytes.length;
      while (capacity < kept + count) capacity *= 2;
      var grown = new Uint8Array(capacity);
      grown.set(this.bytes.subarray(this.position, this.length), 0);
      this.bytes = grown;
      this.length = kept;
      this.position = 0;
    }
    this.bytes.set(chunk.subarray(from), this.length);
    this.length += count;
  };
  ByteQueue.prototype.unread = function () {
    return this.length > this.position ? this.length - this.position : 0;
  };
  ByteQueue.prototype.next = function () {
    if (this.position >= this.length) {
      this.overran = true;
      return 0;
    }
    return this.bytes[this.position++];
  };

  // ---------------------------------------------------------------- range decoder

  function RangeDecoder(queue) {
    this.queue = queue;
    this.byte = 0;
    this.low = 0;
    this.range = 0;
    this.step = 1;
  }
  // Skips the coder's first byte (always 0) and primes the window from the next one.
  RangeDecoder.prototype.start = function () {
    this.queue.next();
    this.byte = this.queue.next();
    this.low = Math.floor(this.byte / 2);
    this.range = 128;
  };
  RangeDecoder.prototype.decode = function (total) {
    while (this.range <= BOTTOM) {
      // low = low << 8 | (byte << 7 & 255), kept to 32 bits; then the next byte's top 7 bits.
      this.low = ((this.low * 256) % TWO_32) + (this.byte % 2) * 128;
      this.byte = this.queue.next();
      this.low += Math.floor(this.byte / 2);
      this.range *= 256;
    }
    this.step = Math.floor(this.range / total);
    var value = Math.floor(this.low / this.step);
    return value < total - 1 ? value : total - 1;
  };
  RangeDecoder.prototype.update = function (size, start, total) {
    var offset = this.step * start;
    this.low -= offset;
    this.range = start + size < total ? this.step * size : this.range - offset;
  };
  RangeDecoder.prototype.uniform = function (count) {
    var value = this.decode(count);
    this.update(1, value, count);
    return value;
  };

  // ---------------------------------------------------------------- adaptive model

  // The last `window` branches coded (all 0 at first); branch b has frequency 4 x count(b) + 1.
  function BranchPredict(window, branches) {
    this.window = new Uint8Array(window);
    this.counts = new Int32Array(branches);
    this.counts[0] = window;
    this.position = 0;
    this.total = branches + INSIDE_WINDOW * window;
  }
  BranchPredict.prototype.decode = function (rc) {
    var value = rc.decode(this.total);
    var start = 0;
    var last = this.counts.length - 1;
    var branch = 0;
    for (;; ++branch) {
      var size = this.counts[branch] * INSIDE_WINDOW + 1;
      if (value < start + size || branch === last) {
        rc.update(size, start, this.total);
        break;
      }
      start += size;
    }
    this.counts[this.window[this.position]]--;
    this.window[this.position] = branch;
    this.counts[branch]++;
    this.position = (this.position + 1) % this.window.length;
    return branch;
  };

  // Move-to-front: the value at position p goes first; a new value pushes the last one out.
  function toFront(list, from, value) {
    for (var i = from; i > 0; --i) list[i] = list[i - 1];
    list[0] = value;
  }
  function remember(list, value) {
    var p = 0;
    while (p < list.length && list[p] !== value) ++p;
    toFront(list, p === list.length ? list.length - 1 : p, value);
  }

  // ---------------------------------------------------------------- the image stream

  // Decodes the stream: four header bytes (columns, rows, cell width, cell height), then areas of
  // cells, each ended by a sync. `pixels` holds the screen as 16-bit 5-6-5 values; onSquare(x, y)
  // is told of every cell drawn and onHeader() of the geometry.
  function ImageProtocol() {
    this.queue = new ByteQueue();
    this.rc = new RangeDecoder(this.queue);
    this.columns = 0;
    this.rows = 0;
    this.width = 0;
    this.height = 0;
    this.syncs = 0;
    this.failed = false;
    this.flushPending = false;
    this.onHeader = null;
    this.onSquare = null;
    this.colorCache = new BranchPredict(32, 2);
    this.sqCache = new BranchPredict(32, 4);
    this.historyBranch = new BranchPredict(32, 4);
    this.blockSync = new BranchPredict(64, 2);
    this.sqFreqs = new BranchPredict(64, L1_SQ_CACHE_SIZE);
    this.colorFreqs = new BranchPredict(64, L1_COLOR_CACHE_SIZE);
    this.colors = new Uint16Array(L1_COLOR_CACHE_SIZE);
    this.squares = new Uint16Array(L1_SQ_CACHE_SIZE);
    this.lastSquare = 0;
    this.writePosition = 0;
    // Sync numbers count modulo 65536, as the encoder's do.
    this.sync = 0;
    this.lastSync = 0;
  }

  ImageProtocol.prototype.feed = function (bytes, from) {
    this.queue.append(bytes, from || 0);
  };

  ImageProtocol.prototype.begin = function () {
    var q = this.queue;
    this.columns = q.bytes[0];
    this.rows = q.bytes[1];
    this.width = q.bytes[2];
    this.height = q.bytes[3];
    var cells = this.columns * this.rows;
    var squarePixels = this.width * this.height;
    this.cache = new Uint16Array(CACHE_SIZE * squarePixels);
    this.historyIndex = new Uint16Array(cells * DEPTH);
    this.historySync = new Uint16Array(cells * DEPTH);
    this.historyPosition = new Uint8Array(cells);
    this.pixels = new Uint16Array(cells * squarePixels);
    q.position = 4;
    this.rc.start();
    if (this.onHeader) this.onHeader();
  };

  // Decodes every command the bytes received allow; false once the stream makes no sense.
  ImageProtocol.prototype.run = function () {
    if (this.failed) return false;
    if (this.columns === 0) {
      if (this.queue.length < 6) return true;
      this.begin();
    }
    for (;;) {
      if (this.flushPending) {
        if (this.queue.unread() <= RC_FLUSH_SIZE) break;
        for (var i = 0; i < RC_FLUSH_SIZE; ++i) this.rc.uniform(256);
        this.flushPending = false;
      }
      if (this.blockSync.decode(this.rc) === 1) {
        ++this.syncs;
        this.sync = (this.sync + 1) % 65536;
        this.flushPending = true;
      } else if (!this.area()) {
        this.failed = true;
      }
      if (this.queue.overran) this.failed = true;
      if (this.failed) return false;
    }
    return true;
  };

  ImageProtocol.prototype.area = function () {
    var rc = this.rc;
    var x0 = rc.uniform(this.columns);
    var y0 = rc.uniform(this.rows);
    var w = rc.uniform(this.columns - x0) + 1;
    var h = rc.uniform(this.rows - y0) + 1;
    for (var y = y0; y < y0 + h; ++y)
      for (var x = x0; x < x0 + w; ++x) if (!this.square(x, y)) return false;
    return true;
  };

  ImageProtocol.prototype.square = function (x, y) {
    var rc = this.rc;
    var cell = y * this.columns + x;
    var base = cell * DEPTH;
    var kind = this.historyBranch.decode(rc);
    var index = 0;
    var i;
    if (kind === 0) {
      // The first entry of the cell with the last sync number.
      for (i = 0; i < DEPTH && this.historySync[base + i] !== this.lastSync; ++i);
      if (i === DEPTH) return false;
      index = this.historyIndex[base + i];
    } else if (kind === 1) {
      i = rc.uniform(DEPTH);
      index = this.historyIndex[base + i];
      this.lastSync = this.historySync[base + i];
    } else if (kind === 2) {
      var how = this.sqCache.decode(rc);
      if (how === 3) return false;
      if (how === 0) {
        var p = this.sqFreqs.decode(rc);
        index = this.squares[p];
        toFront(this.squares, p, index);
      } else {
        index = how === 1 ? this.lastSquare + 1 : rc.uniform(CACHE_SIZE);
        if (index >= CACHE_SIZE) return false;
        this.lastSquare = index;
        remember(this.squares, index);
      }
    } else {
      index = this.writePosition;
      var count = this.width * this.height;
      var at = index * count;
      for (i = 0; i < count; ++i) {
        var colour;
        if (this.colorCache.decode(rc) === 0) {
          var q = this.colorFreqs.decode(rc);
          colour = this.colors[q];
          toFront(this.colors, q, colour);
        } else {
          colour = rc.uniform(65536);
          remember(this.colors, colour);
        }
        this.cache[at + i] = colour;
      }
      this.writePosition = (this.writePosition + 1) % CACHE_SIZE;
    }
    var position = this.historyPosition[cell];
    this.historyIndex[base + position] = index;
    this.historySync[base + position] = this.sync;
    this.historyPosition[cell] = (position + 1) % DEPTH;
    this.draw(x, y, index);
    return true;
  };

  ImageProtocol.prototype.draw = function (x, y, index) {
    var w = this.width;
    var h = this.height;
    var stride = this.columns * w;
    var from = index * w * h;
    var to = y * h * stride + x * w;
    for (var row = 0; row < h; ++row) {
      this.pixels.set(this.cache.subarray(from, from + w), to);
      from += w;
      to += stride;
    }
    if (this.onSquare) this.onSquare(x, y);
  };

  // The 8-bit components of a 5-6-5 value, its top bits repeated below.
  function expand565(n) {
    var r = Math.floor(n / 256) & 0xf8;
    var g = Math.floor(n / 8) & 0xfc;
    var b = (n * 8) & 0xf8;
    return [r | (r >> 5), g | (g >> 6), b | (b >> 5)];
  }

  // ---------------------------------------------------------------- input words

  // Words to the terminal are 32-bit little-endian; bit 31 marks a key.
  var KEY_WORD = 2147483648; // 2^31
  var SCAN_WORD = 1073741824; // 2^30
  var PRESSED_KEY = 536870912; // 2^29

  function pointerWord(x, y, pressed) {
    x = Math.max(0, Math.min(32767, Math.floor(x)));
    y = Math.max(0, Math.min(32767, Math.floor(y)));
    return x * 65536 + (pressed ? 32768 : 0) + y;
  }
  function scanWord(code, pressed) {
    return KEY_WORD + SCAN_WORD + (pressed ? PRESSED_KEY : 0) + code;
  }
  function characterWord(code, withoutScanCode) {
    return KEY_WORD + (withoutScanCode ? PRESSED_KEY : 0) + (code % PRESSED_KEY);
  }
  function wordBytes(word) {
    var bytes = new Uint8Array(4);
    for (var i = 0; i < 4; ++i) {
      bytes[i] = word % 256;
      word = Math.floor(word / 256);
    }
    return bytes;
  }

  // DOM key codes to PC set-1 scan codes; a code above 100 is the extended key (code - 100).
  function keyMap(chrome) {
    var map = {};
    var letters = "QWERTYUIOP";
    var i;
    for (i = 0; i < letters.length; ++i) map[letters.charCodeAt(i)] = 16 + i;
    letters = "ASDFGHJKL";
    for (i = 0; i < letters.length; ++i) map[letters.charCodeAt(i)] = 30 + i;
    letters = "ZXCVBNM";
    for (i = 0; i < letters.length; ++i) map[letters.charCodeAt(i)] = 44 + i;
    for (i = 1; i <= 9; ++i) map[48 + i] = 1 + i;
    map[48] = 11;
    map[189] = 12; // -
    map[187] = 13; // =
    map[219] = 26; // [
    map[221] = 27; // ]
    map[186] = 39; // ;
    map[222] = 40; // '
    map[192] = 41; // `
    map[220] = 43; // backslash
    map[188] = 51; // ,
    map[190] = 52; // .
    map[191] = 53; // /
    map[27] = 1; // Escape
    map[8] = 14; // Backspace
    map[9] = 15; // Tab
    map[13] = 28; // Enter
    map[32] = 57; // Space
    map[20] = 58; // Caps Lock
    map[144] = 69; // Num Lock
    map[145] = 70; // Scroll Lock
    for (i = 0; i < 10; ++i) map[112 + i] = 59 + i; // F1-F10
    map[122] = 87; // F11
    map[123] = 88; // F12
    map[16] = 42; // Shift
    map[17] = 29; // Ctrl
    map[18] = 56; // Alt
    var keypad = [82, 79, 80, 81, 75, 76, 77, 71, 72, 73];
    for (i = 0; i < 10; ++i) map[96 + i] = keypad[i];
    map[110] = 83; // keypad .
    map[106] = 55; // keypad *
    map[109] = 74; // keypad -
    map[107] = 78; // keypad +
    map[111] = 153; // keypad /
    map[45] = 182; // Insert
    map[46] = 183; // Delete
    map[36] = 171; // Home
    map[35] = 179; // End
    map[33] = 173; // Page Up
    map[34] = 181; // Page Down
    map[37] = 175; // Left
    map[38] = 172; // Up
    map[39] = 177; // Right
    map[40] = 180; // Down
    map[44] = 155; // Print Screen
    map[19] = 169; // Pause
    map[91] = 191; // left Super
    map[92] = 192; // right Super
    map[93] = 193; // Menu
    if (!chrome) {
      map[109] = 12; // minus
      map[61] = 13; // equals
      map[59] = 39; // semicolon
    }
    return map;
  }

  // Keys whose own meaning in the browser is suppressed.
  function suppressed(keyCode) {
    return (keyCode >= 1 && keyCode <= 46) || (keyCode >= 91 && keyCode <= 93) || (keyCode >= 112 && keyCode <= 145);
  }
  // Keys that also send their character on key-down.
  var KEYDOWN_CHARACTERS = { 8: 8, 9: 9, 13: 13, 27: 27, 32: 32 };

  // ---------------------------------------------------------------- the page

  function Panel(document, window) {
    this.document = document;
    this.window = window;
    var agent = window.navigator.userAgent || "";
    this.android = agent.indexOf("Android") >= 0;
    this.keys = keyMap(agent.indexOf("Chrome") >= 0);
    this.attempts = 0;
    this.socket = null;
    this.handlers = [];
    this.canvases = [];
    this.shown = 0;
    this.exchangeTimer = null;
    this.drawnSinceExchange = false;
    var count = this.android ? 2 : 1;
    for (var i = 0; i < count; ++i) {
      var canvas = document.createElement("canvas");
      canvas.width = 800;
      canvas.height = 600;
      canvas.style.display = i === 0 ? "block" : "none";
      canvas.tabIndex = 0;
      document.body.appendChild(canvas);
      this.canvases.push(canvas);
    }
  }

  // The canvas drawn into: the hidden one when two are exchanged.
  Panel.prototype.target = function () {
    return this.canvases[this.canvases.length === 2 ? 1 - this.shown : 0];
  };
  Panel.prototype.visible = function () {
    return this.canvases[this.shown];
  };

  Panel.prototype.message = function (text) {
    for (var i = 0; i < this.canvases.length; ++i) {
      var canvas = this.canvases[i];
      var context = canvas.getContext("2d");
      context.fillStyle = "#cccccc";
      context.fillRect(0, 0, canvas.width, canvas.height);
      context.fillStyle = "#000000";
      context.font = "bold 20px sans-serif";
      context.textAlign = "center";
      context.textBaseline = "middle";
      context.fillText(text, canvas.width / 2, canvas.height / 2);
    }
  };

  Panel.prototype.start = function () {
    this.message("Disconnected");
    var self = this;
    this.window.setTimeout(function () {
      self.requestAuthorization();
    }, Math.min(30000, this.attempts * 1000));
  };

  // The page's own credentials, handed to the WebSocket handshake in a short-lived cookie.
  Panel.prototype.requestAuthorization = function () {
    var self = this;
    var request = new this.window.XMLHttpRequest();
    request.onreadystatechange = function () {
      if (request.readyState !== 4) return;
      if (request.status !== 200) {
        ++self.attempts;
        self.window.setTimeout(function () {
          self.requestAuthorization();
        }, Math.min(30000, self.attempts * 1000));
        return;
      }
      self.connect(request.responseText);
    };
    request.open("GET", "/_internal/get_websocket_authorization", true);
    request.send();
  };

  Panel.prototype.connect = function (authorization) {
    var window = this.window;
    var expires = new Date(Date.now() + 5000).toUTCString();
    this.document.cookie =
      "Websocket_Authorization=" + encodeURIComponent(authorization) + "; expires=" + expires + "; path=/_internal/";
    var scheme = window.location.protocol === "https:" ? "wss://" : "ws://";
    var url = scheme + window.location.host + "/_internal/nrp";
    if (window.WebSocket) {
      this.base64 = false;
      this.socket = new window.WebSocket(url, BINARY_PROTOCOL);
      this.socket.binaryType = "arraybuffer";
    } else if (window.MozWebSocket) {
      this.base64 = true;
      this.socket = new window.MozWebSocket(url, BASE64_PROTOCOL);
    } else {
      window.alert(
        "Your browser doesn't support WebSockets, please upgrade to the latest version of Firefox or Google Chrome."
      );
      return;
    }
    var self = this;
    this.protocol = new ImageProtocol();
    this.syncMessages = 0;
    this.loadingDots = 0;
    this.protocol.onHeader = function () {
      self.sizeCanvases();
    };
    this.protocol.onSquare = function (x, y) {
      self.markDrawn(x, y);
    };
    this.socket.onopen = function () {
      self.attempts = 0;
      self.attachInput();
    };
    this.socket.onmessage = function (event) {
      self.receive(event.data);
    };
    this.socket.onclose = function () {
      self.disconnected();
    };
  };

  Panel.prototype.sizeCanvases = function () {
    var p = this.protocol;
    for (var i = 0; i < this.canvases.length; ++i) {
      this.canvases[i].width = p.columns * p.width;
      this.canvases[i].height = p.rows * p.height;
    }
    this.image = this.target().getContext("2d").createImageData(p.columns * p.width, p.rows * p.height);
    this.dirty = null;
  };

  Panel.prototype.markDrawn = function (x, y) {
    var p = this.protocol;
    var left = x * p.width;
    var top = y * p.height;
    var d = this.dirty;
    if (!d) {
      this.dirty = { x1: left, y1: top, x2: left + p.width, y2: top + p.height };
      return;
    }
    d.x1 = Math.min(d.x1, left);
    d.y1 = Math.min(d.y1, top);
    d.x2 = Math.max(d.x2, left + p.width);
    d.y2 = Math.max(d.y2, top + p.height);
  };

  // Copies the decoded cells of the dirty rectangle to the canvas.
  Panel.prototype.paint = function () {
    var d = this.dirty;
    if (!d) return;
    this.dirty = null;
    var p = this.protocol;
    var stride = p.columns * p.width;
    var data = this.image.data;
    for (var y = d.y1; y < d.y2; ++y) {
      for (var x = d.x1; x < d.x2; ++x) {
        var rgb = expand565(p.pixels[y * stride + x]);
        var at = (y * stride + x) * 4;
        data[at] = rgb[0];
        data[at + 1] = rgb[1];
        data[at + 2] = rgb[2];
        data[at + 3] = 255;
      }
    }
    this.target().getContext("2d").putImageData(this.image, 0, 0, d.x1, d.y1, d.x2 - d.x1, d.y2 - d.y1);
    this.drawnSinceExchange = true;
  };

  Panel.prototype.receive = function (data) {
    var bytes;
    if (typeof data === "string") {
      var text = this.window.atob(data);
      bytes = new Uint8Array(text.length);
      for (var i = 0; i < text.length; ++i) bytes[i] = text.charCodeAt(i);
    } else {
      bytes = new Uint8Array(data);
    }
    if (bytes.length === 0) return;
    var type = bytes[0];
    if (type === CMD_FILE) {
      var url = "";
      for (var j = 1; j < bytes.length; ++j) url += String.fromCharCode(bytes[j]);
      this.window.open(url, "_blank");
      return;
    }
    if (type !== CMD_NOSYNC && type !== CMD_SYNC) return;
    this.protocol.feed(bytes, 1);
    if (type === CMD_SYNC) {
      ++this.syncMessages;
      if (!this.protocol.run()) {
        this.window.console.log("remote panel: the stream cannot be decoded");
        this.socket.close();
        return;
      }
      this.paint();
    }
    if (this.syncMessages < 2) this.loading();
  };

  Panel.prototype.loading = function () {
    ++this.loadingDots;
    var text = "Loading";
    for (var i = 0; i < this.loadingDots; ++i) text += ".";
    this.message(text);
  };

  Panel.prototype.send = function (word) {
    var socket = this.socket;
    if (!socket || socket.readyState !== 1) return;
    var bytes = wordBytes(word);
    if (!this.base64) {
      socket.send(bytes.buffer);
      return;
    }
    var text = "";
    for (var i = 0; i < 4; ++i) text += String.fromCharCode(bytes[i]);
    socket.send(this.window.btoa(text));
  };

  Panel.prototype.listen = function (element, name, handler) {
    element.addEventListener(name, handler, false);
    this.handlers.push([element, name, handler]);
  };

  // Presses, drags and releases become pointer words; keys in the key map scan-code words.
  Panel.prototype.attachInput = function () {
    var self = this;
    var pressed = false;
    var last = { x: 0, y: 0 };
    var canvas = this.canvases;
    var position = function (clientX, clientY) {
      var box = self.visible().getBoundingClientRect();
      var scaleX = box.width > 0 ? self.visible().width / box.width : 1;
      var scaleY = box.height > 0 ? self.visible().height / box.height : 1;
      return { x: Math.max(0, (clientX - box.left) * scaleX), y: Math.max(0, (clientY - box.top) * scaleY) };
    };
    var press = function (clientX, clientY, down) {
      last = position(clientX, clientY);
      pressed = down;
      self.send(pointerWord(last.x, last.y, down));
    };
    for (var i = 0; i < canvas.length; ++i) {
      if (this.android) {
        this.listen(canvas[i], "touchstart", function (e) {
          e.preventDefault();
          press(e.touches[0].clientX, e.touches[0].clientY, true);
        });
        this.listen(canvas[i], "touchmove", function (e) {
          e.preventDefault();
          press(e.touches[0].clientX, e.touches[0].clientY, true);
        });
        this.listen(canvas[i], "touchend", function (e) {
          e.preventDefault();
          pressed = false;
          self.send(pointerWord(last.x, last.y, false));
        });
      } else {
        this.listen(canvas[i], "mousedown", function (e) {
          e.preventDefault();
          canvas[0].focus();
          press(e.clientX, e.clientY, true);
        });
        this.listen(canvas[i], "mousemove", function (e) {
          if (pressed) press(e.clientX, e.clientY, true);
        });
        this.listen(canvas[i], "mouseup", function (e) {
          e.stopPropagation();
          press(e.clientX, e.clientY, false);
        });
      }
    }
    if (!this.android) {
      // A release outside the canvas lets go at the last position.
      this.listen(this.document, "mouseup", function () {
        if (!pressed) return;
        pressed = false;
        self.send(pointerWord(last.x, last.y, false));
      });
    }
    var withoutScanCode = false;
    this.listen(this.document, "keydown", function (e) {
      var code = self.keys[e.keyCode];
      withoutScanCode = code === undefined;
      if (!withoutScanCode) self.send(scanWord(code, true));
      if (KEYDOWN_CHARACTERS[e.keyCode] !== undefined) self.send(characterWord(KEYDOWN_CHARACTERS[e.keyCode], withoutScanCode));
      if (suppressed(e.keyCode)) e.preventDefault();
    });
    this.listen(this.document, "keyup", function (e) {
      var code = self.keys[e.keyCode];
      if (code !== undefined) self.send(scanWord(code, false));
      if (suppressed(e.keyCode)) e.preventDefault();
    });
    this.listen(this.document, "keypress", function (e) {
      var character = e.charCode || e.which || 0;
      if (self.keys[e.keyCode] === undefined && character > 0) self.send(characterWord(character, withoutScanCode));
    });
    if (this.android) {
      this.exchangeTimer = this.window.setInterval(function () {
        self.exchange();
      }, 100);
    }
  };

  // Shows the canvas drawn into and brings the other one up to date.
  Panel.prototype.exchange = function () {
    if (!this.drawnSinceExchange || !this.image) return;
    this.drawnSinceExchange = false;
    var hidden = this.target();
    hidden.style.display = "block";
    this.visible().style.display = "none";
    this.shown = 1 - this.shown;
    this.target().getContext("2d").putImageData(this.image, 0, 0);
  };

  Panel.prototype.disconnected = function () {
    for (var i = 0; i < this.handlers.length; ++i) {
      var h = this.handlers[i];
      h[0].removeEventListener(h[1], h[2], false);
    }
    this.handlers = [];
    if (this.exchangeTimer !== null) this.window.clearInterval(this.exchangeTimer);
    this.exchangeTimer = null;
    this.socket = null;
    this.protocol = null;
    this.image = null;
    this.dirty = null;
    for (var j = 0; j < this.canvases.length; ++j) {
      this.canvases[j].width = 800;
      this.canvases[j].height = 600;
    }
    // Each attempt waits a second longer, until a WebSocket opens again.
    ++this.attempts;
    this.start();
  };

  var exported = {
    ImageProtocol: ImageProtocol,
    RangeDecoder: RangeDecoder,
    BranchPredict: BranchPredict,
    expand565: expand565,
    pointerWord: pointerWord,
    scanWord: scanWord,
    wordBytes: wordBytes,
    keyMap: keyMap,
  };
  if (typeof module !== "undefined" && module.exports) {
    module.exports = exported;
  } else {
    global.addEventListener("load", function () {
      global.remotePanel = new Panel(global.document, global);
      global.remotePanel.start();
    });
  }
})(typeof window !== "undefined" ? window : this);
