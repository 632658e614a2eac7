#include "app/registration_startup.h"

#include "sales/registration/registration.h"

void ConnectSaleRegistration() { RegisterRegistrationHandler(); }
