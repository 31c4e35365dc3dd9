/*
 * Creates the clock singleton, then the parameter store; tears down the store, empties the task
 * registry, then removes the clock.
 */
#include "Firmware/FirmWare.h"

#include "Firmware/DataBank.h"
#include "Firmware/RTC.h"
#include "RTOS/Tasks.h"

FirmWare::FirmWare() {
    RTC::Instance();
    dataBank_ = std::make_unique<DataBank>();
}

FirmWare::~FirmWare() {
    dataBank_.reset();
    Tasks::Instance().DeleteAll();
    RTC::Destroy();
}
