<?xml version="1.0" encoding="UTF-8"?>
<!-- Sends the browser on. -->
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
<xsl:include href="header.xsl"/>
<xsl:include href="menu.xsl"/>
<xsl:output method="html" encoding="ISO-8859-1" indent="no"/>

<xsl:template match="/">
<html>
<head>
<title>Orvo MultiSite</title>
<link rel="stylesheet" href="style.css" type="text/css"/>
<xsl:if test="Redirect/Url"><meta http-equiv="refresh" content="0; url={Redirect/Url}"/></xsl:if>
</head>
<body>
<xsl:call-template name="header"/>
<div class="main">
<xsl:call-template name="menu"/>
<div class="content">
<p><a href="{Redirect/Url}">Continuar</a></p>
</div>
</div>
</body>
</html>
</xsl:template>

</xsl:stylesheet>
