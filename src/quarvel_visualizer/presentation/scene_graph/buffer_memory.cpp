#include "quarvel_visualizer/presentation/scene_graph/buffer_memory.hpp"

#include <algorithm>

namespace quarvel_visualizer::presentation::scene_graph {

bool BufferMemory::has_room(const std::shared_ptr<Chunk>& chunk, std::size_t bytes) {
  // The memory keeps one reference of its own; every piece handed out holds another.
  if (chunk.use_count() == 1) chunk->used = 0;
  return chunk->size - chunk->used >= bytes;
}

std::shared_ptr<std::byte[]> BufferMemory::allocate(std::size_t bytes) {
  const std::size_t rounded = (bytes + ALIGNMENT - 1) / ALIGNMENT * ALIGNMENT;
  while (current_ < chunks_.size() && !has_room(chunks_[current_], rounded)) ++current_;
  if (current_ == chunks_.size()) {
    // A chunk of the standard size is used again by the next scene; a larger one serves one
    // large mesh.
    chunks_.push_back(std::make_shared<Chunk>(std::max(CHUNK_SIZE, rounded)));
  }
  const std::shared_ptr<Chunk>& chunk = chunks_[current_];
  std::byte* piece = chunk->data.get() + chunk->used;
  chunk->used += rounded;
  return std::shared_ptr<std::byte[]>(chunk, piece);
}

void BufferMemory::release_unused() {
  std::erase_if(chunks_, [](const std::shared_ptr<Chunk>& chunk) { return chunk.use_count() == 1; });
  current_ = 0;
}

}  // namespace quarvel_visualizer::presentation::scene_graph
