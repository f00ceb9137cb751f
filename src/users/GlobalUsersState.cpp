/*
 * Keeps one shared state object; a reset overwrites it in place.
 */
#include "users/GlobalUsersState.h"

namespace users {

GlobalUsersState& globalUsers()
{
    static GlobalUsersState state;
    return state;
}

void resetGlobalUsers()
{
    globalUsers() = GlobalUsersState{};
}

} // namespace users
