#pragma once
// Every record of the UI contract and of the stored files.
#include "models/account.hpp"
#include "models/catalogue.hpp"
#include "models/fields.hpp"
#include "models/launch.hpp"
#include "models/mods.hpp"
#include "models/progress.hpp"
#include "models/settings.hpp"
#include "models/update.hpp"
