// Appended inside the program's module (--post-js), where the runtime's own
// state is in reach: a copy of a suspended run, and a fresh instance of the
// program made into that run.
//
// A run suspended by Asyncify has all of its state in its linear memory (the
// C++ heap and stack, and the unwound wasm call stack in Asyncify's data),
// plus the stack pointer, which call stack the data rewinds into, and the
// files it holds open.  A fresh instance given all of that and told to rewind
// carries on where the copy was taken, unaware of the gap.

// Only while the run is suspended at vm_snapshot (unwound, nothing of the
// program on the JS stack).  `memory` is a view of the live memory: the
// caller copies what it keeps before the run goes on.
Module['takeSnapshot'] = function () {
  var top = Module['_velmorak_heap_top']() >>> 0;
  var streams = [];
  FS.streams.forEach(function (s) {
    if (s && s.fd > 2 && s.path) streams.push({fd: s.fd, path: s.path, flags: s.flags, position: s.position});
  });
  return {
    size: HEAPU8.length,
    memory: HEAPU8.subarray(0, top),
    stackPointer: stackSave(),
    data: Asyncify.currData,
    exportNames: Object.assign({}, Asyncify.callStackIdToName),
    nextExportId: Asyncify.callStackId,
    streams: streams,
  };
};

// Into an instance that was never started.  The snapshot's run resumes from
// vm_snapshot, which returns `seekSeconds` there; this returns when the run
// next waits.
Module['restoreSnapshot'] = function (snap, seekSeconds) {
  if (HEAPU8.length < snap.size) {
    wasmMemory.grow((snap.size - HEAPU8.length + 65535) >>> 16);
    updateGlobalBufferAndViews(wasmMemory.buffer);
  }
  var own = Module['_velmorak_heap_top']() >>> 0, length = snap.memory.length;
  // The memory is a full copy, or (page.js) the first copy with the blocks
  // that differ from it.
  if (snap.memory.base) {
    HEAPU8.set(snap.memory.base.subarray(0, Math.min(length, snap.memory.base.length)));
    snap.memory.blocks.forEach(function (b) { HEAPU8.set(b.bytes, b.at); });
  } else {
    HEAPU8.set(snap.memory);
  }
  if (own > length) HEAPU8.fill(0, length, own);
  snap.streams.forEach(function (s) {
    if (FS.streams[s.fd]) FS.close(FS.streams[s.fd]);
    FS.open(s.path, s.flags, 0, s.fd, s.fd).position = s.position;
  });
  stackRestore(snap.stackPointer);
  Asyncify.callStackIdToName = Object.assign({}, snap.exportNames);
  Asyncify.callStackNameToId = {};
  for (var id in snap.exportNames) Asyncify.callStackNameToId[snap.exportNames[id]] = Number(id);
  Asyncify.callStackId = snap.nextExportId;
  // What the suspended call returns once rewound.
  Asyncify.handleSleepReturnValue = seekSeconds;
  Asyncify.currData = snap.data;
  Asyncify.state = Asyncify.State.Rewinding;
  runtimeKeepalivePush();  // the rewind pops what the suspension pushed
  Module['_asyncify_start_rewind'](snap.data);
  Asyncify.doRewind(snap.data);
};
