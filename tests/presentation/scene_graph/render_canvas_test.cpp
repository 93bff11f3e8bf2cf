#include "quarvel_visualizer/presentation/scene_graph/render_canvas.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "presentation/gui_helpers.hpp"

namespace sg = quarvel_visualizer::presentation::scene_graph;

namespace {

using Clock = std::chrono::steady_clock;
using Milliseconds = std::chrono::duration<double, std::milli>;
// A second divided by 60, less the few microseconds between the canvas's clock and the test's.
constexpr Milliseconds kShortestInterval{1000.0 / 60.0 - 0.02};

}  // namespace

TEST(RenderCanvas, FramesAskedForWithoutPauseComeNoFasterThanTheCap) {
  sg::RenderCanvas canvas(nullptr, 60);
  canvas.resize(64, 48);
  std::vector<Clock::time_point> frames;
  constexpr std::size_t kFrames = 16;
  // Each frame asks for the next at once, as an orbiting user's mouse does.
  canvas.request_draw([&] {
    frames.push_back(Clock::now());
    if (frames.size() < kFrames) canvas.request_draw();
  });
  ASSERT_TRUE(qv_test::show_on_screen(canvas, canvas));
  ASSERT_TRUE(qv_test::process_events_until([&] { return frames.size() >= kFrames; }));

  // A load on the machine only makes frames later. The median leaves out the odd frame that the
  // window system asks for itself, which no cap holds back.
  std::vector<Milliseconds> intervals;
  for (std::size_t i = 1; i < frames.size(); ++i) intervals.push_back(frames[i] - frames[i - 1]);
  std::sort(intervals.begin(), intervals.end());
  EXPECT_GE(intervals[intervals.size() / 2].count(), kShortestInterval.count());
}

TEST(RenderCanvas, AFrameAskedForJustShortOfTheIntervalWaitsForItsEnd) {
  sg::RenderCanvas canvas(nullptr, 60);
  canvas.resize(64, 48);
  std::vector<Clock::time_point> frames;
  canvas.request_draw([&] { frames.push_back(Clock::now()); });
  ASSERT_TRUE(qv_test::show_on_screen(canvas, canvas));
  canvas.request_draw();
  const std::size_t seen = frames.size();
  ASSERT_TRUE(qv_test::process_events_until([&] { return frames.size() > seen; }));
  const Clock::time_point last_frame = frames.back();

  // 16 ms and a little after the last frame, where a cap counted in whole milliseconds lets the
  // next frame go at once. A loaded machine may pass the moment, which only makes the frame later.
  while (Clock::now() < last_frame + Milliseconds(16.05)) {
  }
  const std::size_t asked = frames.size();
  canvas.request_draw();
  ASSERT_TRUE(qv_test::process_events_until([&] { return frames.size() > asked; }));
  EXPECT_GE(Milliseconds(frames[asked] - last_frame).count(), kShortestInterval.count());
}
