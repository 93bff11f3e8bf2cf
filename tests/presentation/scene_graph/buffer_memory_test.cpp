#include "quarvel_visualizer/presentation/scene_graph/buffer_memory.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace sg = quarvel_visualizer::presentation::scene_graph;

TEST(BufferMemory, PiecesStillHeldAreNeverHandedOutAgain) {
  sg::BufferMemory memory;
  constexpr std::size_t kPiece = 1000;  // not a multiple of the alignment
  std::vector<std::shared_ptr<std::byte[]>> pieces;
  for (int i = 0; i < 200; ++i) pieces.push_back(memory.allocate(kPiece));
  // Let every second piece go, as when some meshes of a scene are still held elsewhere.
  for (std::size_t i = 0; i < pieces.size(); i += 2) pieces[i].reset();
  memory.release_unused();
  for (int i = 0; i < 300; ++i) pieces.push_back(memory.allocate(kPiece));

  // Each piece holds its own pattern; any overlap shows as a piece whose pattern was overwritten.
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    if (!pieces[i]) continue;
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(pieces[i].get()) % sg::BufferMemory::ALIGNMENT, 0u);
    std::memset(pieces[i].get(), static_cast<int>(i % 251), kPiece);
  }
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    if (!pieces[i]) continue;
    const std::vector<std::byte> expected(kPiece, static_cast<std::byte>(i % 251));
    ASSERT_EQ(std::memcmp(pieces[i].get(), expected.data(), kPiece), 0) << "piece " << i;
  }
}

TEST(BufferMemory, TheNextSceneTakesTheMemoryTheLastOneLetGo) {
  sg::BufferMemory memory;
  // As the viewer does it: a scene is made, the memory it leaves is tidied, then the scene goes
  // and the next one is made.
  std::vector<std::shared_ptr<std::byte[]>> scene;
  for (int i = 0; i < 100; ++i) scene.push_back(memory.allocate(4000));
  memory.release_unused();
  std::vector<const std::byte*> addresses;
  for (const auto& piece : scene) addresses.push_back(piece.get());
  scene.clear();
  for (int i = 0; i < 100; ++i) scene.push_back(memory.allocate(4000));
  for (int i = 0; i < 100; ++i) EXPECT_EQ(scene[i].get(), addresses[i]) << i;

  // A request beyond the chunk size gets memory of its own, which nothing hands out again while
  // it is held, and which outlives the pool.
  constexpr std::size_t kLarge = 3 * sg::BufferMemory::CHUNK_SIZE;
  std::shared_ptr<std::byte[]> large;
  {
    sg::BufferMemory other;
    large = other.allocate(kLarge);
    std::memset(large.get(), 1, kLarge);
    other.release_unused();
    for (const std::size_t bytes : {std::size_t{16}, sg::BufferMemory::CHUNK_SIZE, kLarge}) {
      const auto next = other.allocate(bytes);
      const auto at = reinterpret_cast<std::uintptr_t>(next.get());
      const auto large_at = reinterpret_cast<std::uintptr_t>(large.get());
      const bool apart = at + bytes <= large_at || large_at + kLarge <= at;
      EXPECT_TRUE(apart) << bytes;
      std::memset(next.get(), 2, bytes);
    }
  }
  const std::vector<std::byte> ones(kLarge, std::byte{1});
  EXPECT_EQ(std::memcmp(large.get(), ones.data(), kLarge), 0);
}
