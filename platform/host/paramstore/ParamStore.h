// The host's store of system parameters, all of it: one memory-mapped file
// that every process of the user shares, the way the platform's parameter
// service keeps its parameters in shared memory. Its units:
//
//   StoreFormat   limits, the outcome of an operation, the header's check
//   StoreSlot     the sequence lock of one slot (StoreLayout: the bytes)
//   StoreImage    a store's bytes in memory, read and changed
//   StoreReader   the store file found, checked and mapped for reading
//   StoreSetter   set, unset and restore, under the setters' lock
//   StoreBackup   the text form of kalvor-param save and restore
#ifndef KALVOR_PLATFORM_HOST_PARAMSTORE_PARAM_STORE_H
#define KALVOR_PLATFORM_HOST_PARAMSTORE_PARAM_STORE_H

#include "StoreFormat.h"
#include "StoreImage.h"
#include "StoreReader.h"
#include "StoreSetter.h"

#endif  // KALVOR_PLATFORM_HOST_PARAMSTORE_PARAM_STORE_H
