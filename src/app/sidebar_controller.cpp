// SPDX-License-Identifier: GPL-3.0-or-later
// Gives the header-only controller its meta-object code (moc pairs headers with sources).
#include "sidebar_controller.h"
