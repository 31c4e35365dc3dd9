#include "Firmware/FirmWare.h"

#include "Firmware/RTC.h"
#include "RTOS/Tasks.h"

FirmWare::FirmWare() {
    RTC::Instance();
}

FirmWare::~FirmWare() {
    Tasks::Instance().DeleteAll();
    RTC::Destroy();
}
