@rem The daily clean for the Task Scheduler (see README.txt): waits for
@rem Tavrin.exe, appends its lines and failures to clean.log beside it, and
@rem hands its exit status on as the task's result.
@"%~dp0Tavrin.exe" --clean >> "%~dp0clean.log" 2>&1
@exit /b %ERRORLEVEL%
