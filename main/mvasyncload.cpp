// Asynchronous loading. Placeholder: no loader threads yet; everything loads synchronously.
#include "mvlib.h"

namespace Morva {

int InitializeAsyncLoad(uint32_t) { return LogPlaceholder(L"InitializeAsyncLoad"); }
int StartAsyncLoadThreads(int) { return LogPlaceholder(L"StartAsyncLoadThreads"); }
int ProcessMainThreadCalls() { return 0; }
int WaitAllAsyncLoads() { return 0; }
int EndAsyncLoad() { return 0; }

} // namespace Morva
