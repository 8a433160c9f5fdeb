// The record of the forced-update dialog: the same fields as MsgData, under a type of its own (the
// scripts build one or the other by name).
#pragma once

#include "ui/MsgData.h"

namespace velora {

struct MsgData_M : MsgData {};

}  // namespace velora
