#pragma once

#include <cstddef>
#include <memory>
#include <vector>

namespace quarvel_visualizer::presentation::scene_graph {

// Memory for the buffers of a scene's meshes, carved from chunks of CHUNK_SIZE bytes (or larger,
// for a larger request), so that a scene replacing another takes the memory of the one before
// instead of going to the allocator for every mesh. Requests take from the chunks in order,
// starting over at the first after release_unused; a chunk whose pieces have all been let go is
// used from its start again. What it keeps between scenes is what the last one used.
class BufferMemory {
 public:
  // Below the allocator's threshold for mapping memory of its own, so that chunks come from the
  // heap like any other allocation.
  static constexpr std::size_t CHUNK_SIZE = 64 * 1024;
  static constexpr std::size_t ALIGNMENT = 16;

  // `bytes` of memory aligned to ALIGNMENT, alive as long as the handle or a copy of it.
  std::shared_ptr<std::byte[]> allocate(std::size_t bytes);
  // Frees the chunks of which no piece is held any more; the next request looks at the first
  // chunk again.
  void release_unused();

 private:
  struct Chunk {
    explicit Chunk(std::size_t size) : data(new std::byte[size]), size(size) {}
    std::unique_ptr<std::byte[]> data;
    std::size_t size;
    std::size_t used = 0;
  };

  // Whether `chunk` can give `bytes` more; one with no piece held any more starts over.
  static bool has_room(const std::shared_ptr<Chunk>& chunk, std::size_t bytes);

  std::vector<std::shared_ptr<Chunk>> chunks_;
  // Chunks before it were full when last looked at.
  std::size_t current_ = 0;
};

}  // namespace quarvel_visualizer::presentation::scene_graph
