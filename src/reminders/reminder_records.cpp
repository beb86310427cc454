/*
 * Maps an operation kind to the lower-case word that the modification history stores as its
 * action; a value outside the enumerators gives "create".
 */
#include "reminders/reminder_records.h"

namespace zorlan::reminders {

const char* kind_text(OperationKind kind) {
  switch (kind) {
  case OperationKind::Create:
    return "create";
  case OperationKind::Edit:
    return "edit";
  case OperationKind::Acknowledge:
    return "acknowledge";
  case OperationKind::Snooze:
    return "snooze";
  case OperationKind::Delete:
    return "delete";
  }
  return "create";
}

} // namespace zorlan::reminders
