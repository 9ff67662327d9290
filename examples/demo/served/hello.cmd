@echo off
rem Served by the demo's loopback server, downloaded and run by setup.exe.
echo Downloaded from the loopback server and run by setup.exe> "%~dp0hello-ran.txt"
