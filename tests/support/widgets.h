// Finding a window's controls by their object names in tests.
#pragma once

#include <gtest/gtest.h>

#include <QObject>

namespace corvell::test {

// The child of `parent` named `name` of type T; null, and a failure of the test, when there is
// none.
template <class T>
T* Child(const QObject& parent, const char* name) {
  T* child = parent.findChild<T*>(name);
  if (!child) ADD_FAILURE() << "no " << name;
  return child;
}

}  // namespace corvell::test
