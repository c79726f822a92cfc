#include "formdef/form_definition.h"

FormState& formState() {
  static FormState state;
  return state;
}
