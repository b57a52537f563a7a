# One wineserver for a whole test run in a wine prefix, with wine's own
# system programs (services.exe, explorer.exe, ...) started once, their
# output on /dev/null. Without it the first program of every run starts
# them afresh and they inherit its standard output and error: a test that
# reads those pipes to their end then waits until the server goes idle,
# seconds per case. Tests that need it list the fixture "wine_server".
find_program(KADRIX_WINESERVER wineserver REQUIRED)
find_program(KADRIX_WINE wine REQUIRED)

function(kadrix_add_wine_server_fixture prefix test_prefix)
  # -p fails when a server runs already in the prefix; that one serves too.
  add_test(NAME ${test_prefix}wine_server.start
    COMMAND env WINEPREFIX=${prefix} WINEDEBUG=-all sh -c
            "'${KADRIX_WINESERVER}' -p 2>/dev/null; exec '${KADRIX_WINE}' cmd /c exit </dev/null >/dev/null 2>&1")
  # -k fails when no server runs (it has gone, or a repeated run stopped it).
  add_test(NAME ${test_prefix}wine_server.stop
    COMMAND env WINEPREFIX=${prefix} sh -c "'${KADRIX_WINESERVER}' -k 2>/dev/null; exit 0")
  set_tests_properties(${test_prefix}wine_server.start PROPERTIES FIXTURES_SETUP wine_server TIMEOUT 120 LABELS wine)
  set_tests_properties(${test_prefix}wine_server.stop PROPERTIES FIXTURES_CLEANUP wine_server TIMEOUT 60 LABELS wine)
endfunction()
