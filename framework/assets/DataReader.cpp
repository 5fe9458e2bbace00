// Base bodies of the byte source.
#include "framework/assets/DataReader.h"

namespace CKest {

DataReader::~DataReader() = default;

bool DataReader::IsRemote()
{
    return false;
}

void DataReader::Push(uint8_t* buffer, int32_t)
{
    delete[] buffer;
}

}  // namespace CKest
