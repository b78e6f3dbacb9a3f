// The handle manager: one table per type with a fixed number of slots, records allocated per
// handle, check values that make stale handle values fail, and deletion that waits for or
// cancels the asynchronous loads still filling a record.
#include "mvhandle.h"
#include "mvasyncload.h"

namespace Morva {

HandleTable HandleTables[HandleTypeCount];

namespace {

HandleTable *RegisteredTable(int type) {
    if (type < 0 || type >= HandleTypeCount || !HandleTables[type].Registered) return nullptr;
    return &HandleTables[type];
}

HandleTable *TableOfHandle(int handle) {
    if (handle < 0) return nullptr;
    return RegisteredTable((handle & HandleTypeMask) >> HandleTypeShift);
}

// Zeroes the table but keeps its check counter, so values of an earlier registration stay invalid.
void ClearTable(HandleTable *table) {
    const int counter = table->CheckCounter;
    memset(static_cast<void *>(table), 0, sizeof(HandleTable));
    table->CheckCounter = counter;
}

// Waits outside the table's lock until the record of handle has no pending load, running the
// loader's main-thread work meanwhile. A count that nothing can finish any more (its request is
// gone, or no request is left that another thread could run) is dropped. A load routine never
// waits for its own request. Returns false when the handle went away meanwhile.
bool WaitForLoads(HandleTable *table, int handle) {
    int gaveUp = -1;   // not waited yet
    for (;;) {
        bool done = false, found = true;
        {
            ScopedLock lock(&table->Lock);
            HandleRecord *record = HandleRecordOf(handle, -1);
            const int request = record != nullptr ? record->RequestId : -1;
            const uint32_t serial = record != nullptr ? record->RequestSerial : 0;
            if (record == nullptr) {
                found = false;
                done = true;
            } else if (record->AsyncCount == 0 || (request >= 0 && AsyncLoadRequestRunsHere(request, serial))) {
                done = true;
            } else if (request >= 0 ? !AsyncLoadRequestExists(request, serial) : AsyncLoadQueuedElsewhere() == 0) {
                record->AsyncCount = 0;
                record->RequestId = -1;
                done = true;
            }
        }
        if (done) {
            if (gaveUp > 0) EndLoaderWait(gaveUp);
            return found;
        }
        if (gaveUp < 0) gaveUp = BeginLoaderWait();
        ProcessMainThreadCalls();
        AsyncLoadSleep(0);
    }
}

// A cancelled request will not fill any of its handles: each handle that names it loses that
// pending load (a handle marked for deletion once loaded goes now). The request is claimed, so its
// slot cannot be reused by another request meanwhile.
void ReleaseCancelledRequest(int request, uint32_t serial) {
    for (int type = 0; type < HandleTypeCount; type++) {
        HandleTable *table = RegisteredTable(type);
        if (table == nullptr) continue;
        bool again = true;
        while (again) {
            again = false;
            ScopedLock lock(&table->Lock);
            if (!table->Registered) break;
            for (HandleListNode *node = table->ListStart.Next; node != &table->ListEnd; node = node->Next) {
                HandleRecord *record = node->Record;
                if (record->RequestId != request || record->RequestSerial != serial) continue;
                record->RequestId = -1;
                if (record->AsyncCount > 0) record->AsyncCount--;
                if (record->AsyncCount == 0 && record->DeleteWhenLoaded) {
                    const int handle = record->Handle;
                    lock.Release();
                    DeleteHandle(handle);
                    again = true;   // the list changed: scan it again
                    break;
                }
            }
        }
    }
}

} // namespace

int RegisterHandleType(int type, int recordSize, int maxCount, HandleInitRoutine initRoutine, HandleTermRoutine termRoutine,
                       const wchar_t *displayName) {
    if (type < 0 || type >= HandleTypeCount || recordSize < static_cast<int>(sizeof(HandleRecord)) || maxCount <= 0 ||
        maxCount > HandleMaxSlots)
        return -1;
    HandleTable *table = &HandleTables[type];
    if (table->Registered) return -1;
    ClearTable(table);
    table->TypeBits = type << HandleTypeShift;
    table->RecordSize = recordSize;
    table->MaxCount = maxCount;
    table->InitRoutine = initRoutine;
    table->TermRoutine = termRoutine;
    int n = 0;
    if (displayName != nullptr)
        for (; n < 63 && displayName[n] != 0; n++) table->DisplayName[n] = displayName[n];
    table->DisplayName[n] = 0;
    table->Slots = static_cast<HandleRecord **>(MV_CALLOC(sizeof(HandleRecord *) * static_cast<size_t>(maxCount)));
    if (table->Slots == nullptr) return -1;
    table->ListStart.Handle = -1;
    table->ListEnd.Handle = -1;
    table->ListStart.Next = &table->ListEnd;
    table->ListEnd.Prev = &table->ListStart;
    InitializeDebugCriticalSection(&table->Lock);
    table->Registered = 1;
    return 0;
}

int TerminateHandleType(int type) {
    HandleTable *table = RegisteredTable(type);
    if (table == nullptr) return -1;
    DeleteAllHandles(type, nullptr);
    // Records whose term routine kept them go as well: the table itself ends.
    for (HandleListNode *node = table->ListStart.Next; node != &table->ListEnd;) {
        HandleListNode *next = node->Next;
        if (node->Record->DeletionFlag != nullptr) *node->Record->DeletionFlag = -1;
        MV_FREE(node->Record);
        node = next;
    }
    MV_FREE(table->Slots);
    DeleteDebugCriticalSection(&table->Lock);
    ClearTable(table);
    return 0;
}

int CreateHandle(int type, int asyncLoading, int wantedHandle) {
    HandleTable *table = RegisteredTable(type);
    if (table == nullptr) return -1;
    ScopedLock lock(&table->Lock);
    if (table->Count >= table->MaxCount) {
        lock.Release();
        LogFormat(L"%sハンドルの数が限界数( %d )に達していて新たなハンドルを作成できません", table->DisplayName, table->MaxCount);
        return -1;
    }
    int index = -1;
    if (wantedHandle >= 0 && (wantedHandle & HandleIndexMask) < table->MaxCount && table->Slots[wantedHandle & HandleIndexMask] == nullptr)
        index = wantedHandle & HandleIndexMask;
    const bool wanted = index >= 0;
    if (!wanted) {
        if (table->Count == 0) {
            index = 0;
        } else if (table->HighestIndex + 1 < table->MaxCount) {
            index = table->HighestIndex + 1;
        } else if (table->LowestIndex >= 2) {
            index = table->LowestIndex - 1;
        } else {
            index = 0;
            while (table->Slots[index] != nullptr) index++;
        }
    }
    HandleRecord *record = static_cast<HandleRecord *>(MV_CALLOC(static_cast<size_t>(table->RecordSize)));
    if (record == nullptr) {
        lock.Release();
        LogFormat(L"%sハンドルのデータを格納するメモリ領域の確保に失敗しました", table->DisplayName);
        return -1;
    }
    int check;
    if (wanted) {
        check = (wantedHandle & HandleCheckMask) >> HandleCheckShift;
    } else {
        check = table->CheckCounter + 1;
        if (check > HandleMaxCheck) check = 0;
        table->CheckCounter = check;
    }
    record->Check = check;
    record->RecordSize = table->RecordSize;
    record->DeleteWhenLoaded = 0;
    record->AsyncCount = asyncLoading ? 1 : 0;
    record->RequestId = -1;
    const int handle = (check << HandleCheckShift) | table->TypeBits | index;
    record->Handle = handle;

    table->Slots[index] = record;
    table->Count++;
    if (table->Count == 1) {
        table->LowestIndex = table->HighestIndex = index;
    } else {
        if (index < table->LowestIndex) table->LowestIndex = index;
        if (index > table->HighestIndex) table->HighestIndex = index;
    }
    HandleListNode *node = &record->List;
    node->Handle = handle;
    node->Record = record;
    node->Prev = table->ListEnd.Prev;
    node->Next = &table->ListEnd;
    node->Prev->Next = node;
    table->ListEnd.Prev = node;
    if (table->InitRoutine != nullptr) table->InitRoutine(record);
    return handle;
}

int DeleteHandle(int handle) {
    HandleTable *table = TableOfHandle(handle);
    if (table == nullptr) return -1;
    bool cancelled = false, again = false;
    for (;; again = true) {
        ScopedLock lock(&table->Lock);
        HandleRecord *record = HandleRecordOf(handle, -1);
        if (record == nullptr) return again ? 0 : -1;   // valid at first: deleted meanwhile
        if (record->AsyncCount != 0) {
            const int request = record->RequestId;
            const uint32_t serial = record->RequestSerial;
            int fills = 0;
            if (cancelled || (request >= 0 && AsyncLoadRequestRunsHere(request, serial))) {
                // The request gave the handle up (cancelled), or its own routine deletes it, as a
                // failed load does: nothing is left to wait for.
                record->AsyncCount = 0;
                record->RequestId = -1;
            } else if (request >= 0 && ClaimAsyncLoadRequest(request, serial, &fills) == 0) {
                // Not started: it never runs. The other handles it was to fill forget it too.
                if (fills > 1) {
                    lock.Release();
                    ReleaseCancelledRequest(request, serial);
                } else {
                    record->AsyncCount = 0;
                    record->RequestId = -1;
                    lock.Release();
                }
                DeleteAsyncLoadRequest(request, 0);
                cancelled = true;
                continue;
            } else {
                // Running on another thread: wait until it is done with the record.
                lock.Release();
                WaitForLoads(table, handle);
                continue;
            }
        }
        if (table->TermRoutine != nullptr && table->TermRoutine(record) == 1) return 0;
        if (record->DeletionFlag != nullptr) *record->DeletionFlag = -1;
        HandleListNode *node = &record->List;
        node->Prev->Next = node->Next;
        node->Next->Prev = node->Prev;
        const int index = handle & HandleIndexMask;
        table->Slots[index] = nullptr;
        table->Count--;
        if (table->Count == 0) {
            table->LowestIndex = table->HighestIndex = 0;
        } else {
            if (index == table->HighestIndex)
                while (table->HighestIndex > 0 && table->Slots[table->HighestIndex] == nullptr) table->HighestIndex--;
            if (index == table->LowestIndex)
                while (table->LowestIndex < table->MaxCount - 1 && table->Slots[table->LowestIndex] == nullptr) table->LowestIndex++;
        }
        MV_FREE(record);
        return 0;
    }
}

int DeleteAllHandles(int type, HandleFilterRoutine filter) {
    HandleTable *table = RegisteredTable(type);
    if (table == nullptr) return -1;
    // Slots below start hold records that their term routine kept: they are not tried again.
    int start = 0;
    for (;;) {
        int found = -1, foundIndex = -1;
        {
            ScopedLock lock(&table->Lock);
            if (table->Count == 0) break;
            for (int i = table->LowestIndex > start ? table->LowestIndex : start; i <= table->HighestIndex; i++) {
                HandleRecord *record = table->Slots[i];
                if (record != nullptr && (filter == nullptr || filter(record) == 0)) {
                    found = record->Handle;
                    foundIndex = i;
                    break;
                }
            }
        }
        if (found < 0) break;
        DeleteHandle(found);
        if (HandleRecordOf(found, type) != nullptr) start = foundIndex + 1;
    }
    return 0;
}

HandleRecord *GetHandleRecord(int handle) { return HandleRecordOf(handle, -1); }

int ReallocHandleRecord(int handle, int newSize) {
    HandleTable *table = TableOfHandle(handle);
    if (table == nullptr || newSize < static_cast<int>(sizeof(HandleRecord))) return -1;
    ScopedLock lock(&table->Lock);
    HandleRecord *record = HandleRecordOf(handle, -1);
    if (record == nullptr) return -1;
    const int oldSize = record->RecordSize;
    if (oldSize == newSize) return 0;
    HandleRecord *moved = static_cast<HandleRecord *>(MV_REALLOC(record, static_cast<size_t>(newSize)));
    if (moved == nullptr) return -1;
    if (newSize > oldSize) memset(reinterpret_cast<uint8_t *>(moved) + oldSize, 0, static_cast<size_t>(newSize - oldSize));
    moved->RecordSize = newSize;
    if (moved != record) {
        table->Slots[handle & HandleIndexMask] = moved;
        moved->List.Record = moved;
        moved->List.Prev->Next = &moved->List;
        moved->List.Next->Prev = &moved->List;
    }
    return 0;
}

int SetHandleDeletionFlag(int handle, int *flag) {
    HandleRecord *record = HandleRecordOf(handle, -1);
    if (record == nullptr) return -1;
    record->DeletionFlag = flag;
    return 0;
}

int IsHandleAsyncLoading(int handle) {
    HandleRecord *record = HandleRecordOf(handle, -1);
    if (record == nullptr) return -1;
    return record->AsyncCount != 0 ? 1 : 0;
}

int QueueHandleAsyncLoad(int handle, AsyncLoadRequest *request) {
    HandleTable *table = TableOfHandle(handle);
    if (table == nullptr) return -1;
    ScopedLock lock(&table->Lock);
    if (AddAsyncLoadRequest(request) != 0) return -1;
    HandleRecord *record = HandleRecordOf(handle, -1);
    if (record != nullptr && record->AsyncCount > 0) {
        record->RequestId = request->Index;
        record->RequestSerial = request->Serial;
    }
    return 0;
}

int AddHandleAsyncLoad(int handle, int requestId) {
    HandleTable *table = TableOfHandle(handle);
    if (table == nullptr) return -1;
    ScopedLock lock(&table->Lock);
    HandleRecord *record = HandleRecordOf(handle, -1);
    if (record == nullptr) return -1;
    // A request that has already run (its routine may finish before its handles are named) leaves
    // nothing pending.
    const uint32_t serial = NoteAsyncLoadFill(requestId);
    if (serial == 0) return 0;
    record->AsyncCount++;
    record->RequestId = requestId;
    record->RequestSerial = serial;
    return 0;
}

int SubHandleAsyncLoad(int handle) {
    HandleTable *table = TableOfHandle(handle);
    if (table == nullptr) return -1;
    ScopedLock lock(&table->Lock);
    HandleRecord *record = HandleRecordOf(handle, -1);
    if (record == nullptr) return -1;
    if (record->AsyncCount == 0) return 0;
    record->AsyncCount--;
    // The request that filled the record is done with it; its slot may soon hold another one.
    record->RequestId = -1;
    if (record->AsyncCount == 0 && record->DeleteWhenLoaded) {
        lock.Release();
        DeleteHandle(handle);
    }
    return 0;
}

int WaitHandleAsyncLoad(int handle) {
    HandleTable *table = TableOfHandle(handle);
    if (table == nullptr || HandleRecordOf(handle, -1) == nullptr) return -1;
    WaitForLoads(table, handle);
    return 0;
}

// ---- The SoftImage type of the library start-up -------------------------------------------

int RegisterSoftImageHandleType() {
    if (HandleTables[HandleType_SoftImage].Registered) return 0;
    return RegisterHandleType(HandleType_SoftImage, sizeof(HandleRecord), 8192, nullptr, nullptr, L"SoftImage");
}

int DeleteAllSoftImageHandles() { return DeleteAllHandles(HandleType_SoftImage, nullptr); }

int EndSoftImageHandleType() {
    if (!HandleTables[HandleType_SoftImage].Registered) return 0;
    return TerminateHandleType(HandleType_SoftImage);
}

} // namespace Morva
