// Handles: 32-bit values that pack a type number, a check value and a slot index, and the
// per-type tables of records behind them.
#ifndef MVHANDLE_H
#define MVHANDLE_H

#include "mvlib.h"

namespace Morva {

enum HandleTypeNumber {
    HandleType_Graph = 1,
    HandleType_SoftImage = 2,
    HandleType_Sound = 3,
    HandleType_SoftSound = 4,
    HandleType_Music = 5,
    HandleType_Mask = 7,
    HandleType_Font = 8,
    HandleType_InputString = 9,
    HandleType_Network = 10,
    HandleType_Shader = 12,
    HandleType_VertexBuffer = 15,
    HandleType_IndexBuffer = 16,
    HandleType_File = 17,
    HandleType_ShadowMap = 18,
    HandleType_ShaderConstantBuffer = 19,
    HandleType_Live2DModel = 20,
};

constexpr int HandleTypeCount = 32;
constexpr int HandleTypeShift = 26;
constexpr int HandleCheckShift = 16;
constexpr int HandleTypeMask = 0x7C000000;
constexpr int HandleCheckMask = 0x03FF0000;
constexpr int HandleIndexMask = 0x0000FFFF;
constexpr int HandleMaxCheck = 1022;
constexpr int HandleMaxSlots = 65536;

struct HandleRecord;

struct HandleListNode {
    int Handle;                 // -1 in the sentinels
    HandleRecord *Record;
    HandleListNode *Next;
    HandleListNode *Prev;
};

// The head of every handle's record; the type's own data follows.
struct HandleRecord {
    int Check;
    int Handle;
    int RecordSize;             // the whole record
    int *DeletionFlag;          // receives -1 when the handle is deleted
    int AsyncCount;             // loads pending on the record
    int RequestId;              // the asynchronous request filling it, -1 none
    uint32_t RequestSerial;     // and its serial number (the slot may hold a later request)
    int DeleteWhenLoaded;       // delete as soon as the pending loads are done
    HandleListNode List;
};

typedef int (*HandleInitRoutine)(HandleRecord *record);
typedef int (*HandleTermRoutine)(HandleRecord *record);     // 1 keeps the handle
typedef int (*HandleFilterRoutine)(HandleRecord *record);   // non-zero keeps it in DeleteAllHandles

struct HandleTable {
    int Registered;
    HandleRecord **Slots;       // MaxCount record pointers, null = free
    HandleListNode ListStart;   // live handles in creation order between the two sentinels
    HandleListNode ListEnd;
    int TypeBits;               // type number << 26
    int RecordSize;
    int MaxCount;
    int Count;
    int LowestIndex;            // bounds of the used slots, both 0 when empty
    int HighestIndex;
    int CheckCounter;           // last check value given; survives ending the type
    DebugCriticalSection Lock;
    HandleInitRoutine InitRoutine;
    HandleTermRoutine TermRoutine;
    wchar_t DisplayName[64];
};

extern HandleTable HandleTables[HandleTypeCount];

// The validity test, shared by every caller that looks handles up in a hot path: not negative,
// of a registered type (and of the wanted one when type >= 0), index below the maximum, a record
// in the slot and the record's check value in bits 16-25. Takes no lock.
inline HandleRecord *HandleRecordOf(int handle, int type) {
    if (handle < 0) return nullptr;
    const int handleType = (handle & HandleTypeMask) >> HandleTypeShift;
    if (type >= 0 && handleType != type) return nullptr;
    const HandleTable &table = HandleTables[handleType];
    if (!table.Registered || (handle & HandleTypeMask) != table.TypeBits) return nullptr;
    const int index = handle & HandleIndexMask;
    if (index >= table.MaxCount) return nullptr;
    HandleRecord *record = table.Slots[index];
    if (record == nullptr || (record->Check << HandleCheckShift) != (handle & HandleCheckMask)) return nullptr;
    return record;
}

int RegisterHandleType(int type, int recordSize, int maxCount, HandleInitRoutine initRoutine, HandleTermRoutine termRoutine,
                       const wchar_t *displayName);
int TerminateHandleType(int type);
// asyncLoading: the record starts with one pending load and no request. wantedHandle (-1 none):
// its slot and check value are used when that slot is free.
int CreateHandle(int type, int asyncLoading, int wantedHandle);
int DeleteHandle(int handle);
int DeleteAllHandles(int type, HandleFilterRoutine filter);
// The "SoftImage" type of the library start-up: registered once, its handles deleted and the type
// ended by the end.
int RegisterSoftImageHandleType();
int DeleteAllSoftImageHandles();
int EndSoftImageHandleType();
HandleRecord *GetHandleRecord(int handle);
int ReallocHandleRecord(int handle, int newSize);
int AddHandleAsyncLoad(int handle, int requestId);
int SubHandleAsyncLoad(int handle);
struct AsyncLoadRequest;
// Queues a request for a handle created loading and names it on the handle (slot and serial
// number) under the table's lock, so that the loader cannot finish it first. 0 queued; -1 not
// queued (the caller still owns the request).
int QueueHandleAsyncLoad(int handle, AsyncLoadRequest *request);

} // namespace Morva

#endif
