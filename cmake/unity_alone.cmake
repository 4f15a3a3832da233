# The sources the unity build (PV_UNITY_BUILD) compiles alone, each with why: names private to
# the file that a batch-mate also defines. Included after every folder, so the list is in one
# place; a target left out of this configuration is passed over.
function(pv_unity_alone target)
    if(NOT TARGET ${target})
        return()
    endif()
    list(TRANSFORM ARGN PREPEND ${PROJECT_SOURCE_DIR}/)
    set_source_files_properties(${ARGN} TARGET_DIRECTORY ${target}
                                PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
endfunction()

# Its library name's defaults and store are named as ftd2xx_binding.cpp's.
pv_unity_alone(pvlink link/ftdi1_backend.cpp)
# The CSV line end, as scan_csv_lines.cpp's.
pv_unity_alone(pvscancore scan/snr_table.cpp scan/log_statistics.cpp)
# The rested clock, as i2c_bench_test.cpp's.
pv_unity_alone(link_bench_test tests/link/resync_bench_test.cpp)
# The bytes in a row, as reg_fields_panel.cpp's.
pv_unity_alone(pvregedit regedit/reg_page_wnd.cpp)
# The steady clock, as scan_chart.cpp's; a file's name, as another file's of another kind.
pv_unity_alone(pvscan scan/scan_page.cpp scan/review_window.cpp)
# The map's register numbers, as regedit_widget_test.cpp's.
pv_unity_alone(regedit_widget_test tests/regedit/reg_fields_panel_test.cpp)
# The log's texts, as another file's of another kind.
pv_unity_alone(shell_widget_test tests/shell/reconnect_test.cpp)
# <windows.h>'s macros (the scroll codes' names among them) must not reach a batch-mate.
if(WIN32)
    pv_unity_alone(pvscancore scan/scan_csv_log.cpp)
endif()
