#pragma once

// Nested modal windows in tests: a click that opens a box or a file dialog returns only once it
// has closed, so what the test does inside it is set up before the click and runs from a timer
// in the nested window's own event loop.

#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

namespace qv_test {

template <class T>
struct ModalStep {
  std::function<void(T*)> act;
  QPointer<QWidget> outer;
  bool has_outer = false;
  bool ran = false;
  QElapsedTimer since;
};

template <class T>
void poll_modal(const std::shared_ptr<ModalStep<T>>& step) {
  auto* widget = qobject_cast<T*>(QApplication::activeModalWidget());
  if (widget && widget->isVisible() && (!step->has_outer || widget != step->outer.data())) {
    step->ran = true;
    step->act(widget);
    return;
  }
  // A window that never comes must not leave the step polling into later tests.
  if (step->since.elapsed() > 60'000) return;
  QTimer::singleShot(5, [step] { poll_modal(step); });
}

// Runs `act` on the next visible modal widget of type T, other than `outer`, that becomes
// active. The step's `ran` tells whether it did.
template <class T>
std::shared_ptr<const ModalStep<T>> on_next_modal(std::function<void(T*)> act, QWidget* outer = nullptr) {
  auto step = std::make_shared<ModalStep<T>>();
  step->act = std::move(act);
  step->outer = outer;
  step->has_outer = outer != nullptr;
  step->since.start();
  QTimer::singleShot(0, [step] { poll_modal(step); });
  return step;
}

}  // namespace qv_test
