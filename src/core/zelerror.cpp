#include "core/zelerror.h"
