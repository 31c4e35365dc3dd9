// The bound on password guesses of the web console's login, with a clock moved by the test.

#include "Manager/Web/LoginThrottle.h"

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr const char* kGuesser = "192.0.2.7";
constexpr const char* kAdmin = "192.0.2.8";

TEST(LoginThrottleTest, FiveWrongPasswordsHoldTheAddressOffForThirtySeconds) {
    LoginThrottle throttle;
    double now = 100.0;
    for (int i = 1; i < LoginThrottle::kMaxFailures; ++i) {
        ASSERT_TRUE(throttle.Allowed(kGuesser, now));
        EXPECT_FALSE(throttle.Failed(kGuesser, now)) << i;
        now += 1.0;
    }
    EXPECT_TRUE(throttle.Failed(kGuesser, now)) << "the fifth locks";
    EXPECT_FALSE(throttle.Allowed(kGuesser, now));
    EXPECT_FALSE(throttle.Allowed(kGuesser, now + LoginThrottle::kLockSeconds - 0.001));
    EXPECT_TRUE(throttle.Allowed(kAdmin, now)) << "another address is not held off";
    EXPECT_TRUE(throttle.Allowed(kGuesser, now + LoginThrottle::kLockSeconds));

    // After the lock the count starts again: four more wrong guesses do not lock.
    now += LoginThrottle::kLockSeconds;
    for (int i = 1; i < LoginThrottle::kMaxFailures; ++i)
        EXPECT_FALSE(throttle.Failed(kGuesser, now));
    EXPECT_TRUE(throttle.Allowed(kGuesser, now));
}

TEST(LoginThrottleTest, ARightPasswordClearsTheCount) {
    LoginThrottle throttle;
    for (int i = 1; i < LoginThrottle::kMaxFailures; ++i)
        throttle.Failed(kAdmin, 0.0);
    throttle.Succeeded(kAdmin);
    EXPECT_EQ(throttle.Count(), 0U);
    for (int i = 1; i < LoginThrottle::kMaxFailures; ++i)
        EXPECT_FALSE(throttle.Failed(kAdmin, 1.0));
    EXPECT_TRUE(throttle.Allowed(kAdmin, 1.0));
}

TEST(LoginThrottleTest, RemembersABoundedNumberOfAddressesAndKeepsTheLockedOnes) {
    LoginThrottle throttle;
    // The guesser is locked first; then a crowd of addresses fails once each.
    for (int i = 0; i < LoginThrottle::kMaxFailures; ++i)
        throttle.Failed(kGuesser, 0.0);
    for (std::size_t i = 0; i < 3 * LoginThrottle::kMaxAddresses; ++i) {
        throttle.Failed("10.0." + std::to_string(i / 256) + "." + std::to_string(i % 256),
                        1.0 + static_cast<double>(i) * 0.001);
        ASSERT_LE(throttle.Count(), LoginThrottle::kMaxAddresses);
    }
    EXPECT_FALSE(throttle.Allowed(kGuesser, 2.0)) << "its lock was not pushed out";
    EXPECT_TRUE(throttle.Allowed(kGuesser, LoginThrottle::kLockSeconds));
}

}  // namespace
