#pragma once
// Memory of the chunk blocks: how the allocator serves them, and giving free
// memory back to the system once no answer streams any more.

namespace velloscape::proxy {

// Called once, before the first chunk is fetched.
void tune_allocator_for_chunks();

// Every ChunkStream reports its start and end; a second after the last one
// ends, free heap memory is returned to the system.
void chunk_stream_started();
void chunk_stream_ended();

// A second from now, free heap memory is returned to the system unless an
// answer streams then (the chunk cache calls it once it has emptied).
void return_free_memory_when_idle();

}  // namespace velloscape::proxy
