// Base images. Placeholder until images are built.
#include "mvlib.h"

namespace Morva {

int InitializeImageTables() { return LogPlaceholder(L"InitializeImageTables"); }
void EndBaseImage() {}

} // namespace Morva
