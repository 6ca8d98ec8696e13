#include "frontend/host/GamePrefs.h"
