// Boost.JSON's compiled part (error categories and the like), built into the
// solver library since Boost is used header-only. Only this file may include
// boost/json/src.hpp; everything else includes the ordinary headers.
#include <boost/json/src.hpp>
