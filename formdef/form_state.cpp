#include <cstdio>
#include <cstdlib>

#include "formdef/form_definition.h"

namespace {
// The form state of the innermost FormStateScope; none outside every scope.
FormState* current = nullptr;
}  // namespace

FormState& formState() {
  if (current == nullptr) {
    std::fputs("formState() was called with no form state installed (FormStateScope)\n", stderr);
    std::abort();
  }
  return *current;
}

FormStateScope::FormStateScope(FormState& state) : previous_(current) {
  current = &state;
}

FormStateScope::~FormStateScope() {
  current = previous_;
}
